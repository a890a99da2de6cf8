#pragma once

#include "core/host/HotkeyService.h"

#include <QObject>
#include <QString>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class QSocketNotifier;

namespace pelorin {

// Global hotkeys on X11: passive key grabs on the root window, on a connection of our own that
// the main loop watches. Owning the connection keeps grab refusals (BadAccess) with the request
// that caused them and works without a GUI (pelorin-ctl runs on a QCoreApplication).
class X11HotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT
public:
    // Connects to `displayName` ($DISPLAY when empty). Without an X server every registration
    // is refused and the reason logged.
    explicit X11HotkeyService(const QString &displayName = {}, QObject *parent = nullptr);
    ~X11HotkeyService() override;

    bool isConnected() const { return connection_ != nullptr; }
    // Why there is no connection; empty when connected.
    QString unavailableReason() const { return unavailableReason_; }

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef handler) override;
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;

private:
    struct Grab {
        HotkeyIdentifier identifier;
        quint32 keyCode = 0;
        quint32 carbonModifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
        quint16 modifiers = 0;
    };
    struct ModifierMasks {
        quint16 alt = XCB_MOD_MASK_1;
        quint16 super = XCB_MOD_MASK_4;
        quint16 numLock = XCB_MOD_MASK_2;
    };

    std::optional<Grab> makeGrab(quint32 keyCode, quint32 carbonModifiers,
                                 HotkeyIdentifier identifier) const;
    // False, with nothing left grabbed, when any of the grabs is refused.
    bool tryGrab(const Grab &grab);
    void handleMappingNotify(xcb_mapping_notify_event_t &event);
    void readModifierMasks();
    quint16 x11Modifiers(quint32 carbonModifiers) const;
    // The grab with each combination of NumLock and CapsLock, so the locks do not matter.
    std::vector<quint16> lockVariants(quint16 modifiers) const;
    void ungrab(const Grab &grab);
    void sync();
    void readEvents();
    void handleKeyPress(const xcb_key_press_event_t &event);

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t *keySymbols_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
    QString unavailableReason_;
    ModifierMasks masks_;
    std::map<HotkeyHandlerRef, PressedHandler> handlers_;
    std::map<HotkeyRef, Grab> grabs_;
    quint64 nextReference_ = 1;
    // Auto-repeat sends a release and a press with the same time; such a press is no new press.
    xcb_keycode_t lastReleasedKey_ = 0;
    xcb_timestamp_t lastReleaseTime_ = 0;
};

} // namespace pelorin
