#pragma once

#include "core/host/HotkeyService.h"
#include "platform/linux/x11/X11Connection.h"

#include <QObject>
#include <QString>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pelorin {

// Global hotkeys on X11: passive key grabs on the root window, on the process's X connection.
// The connection is of our own, not the toolkit's: grab refusals (BadAccess) stay with the request
// that caused them, and it works without a GUI (pelorin-ctl runs on a QCoreApplication).
class X11HotkeyService final : public QObject, public ImmediateHotkeyService {
    Q_OBJECT
public:
    // Without an X server every registration is refused and the reason logged. `connection`
    // outlives the service.
    explicit X11HotkeyService(X11Connection &connection, QObject *parent = nullptr);
    ~X11HotkeyService() override;

    bool isConnected() const { return connection_.isConnected(); }
    // Why there is no connection; empty when connected.
    QString unavailableReason() const;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef handler) override;
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override;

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
    void handleMappingNotify(xcb_mapping_notify_event_t event);
    void readModifierMasks();
    quint16 x11Modifiers(quint32 carbonModifiers) const;
    // The grab with each combination of NumLock and CapsLock, so the locks do not matter.
    std::vector<quint16> lockVariants(quint16 modifiers) const;
    void ungrab(const Grab &grab);
    void handleEvent(const xcb_generic_event_t &event);
    void handleKeyPress(const xcb_key_press_event_t &event);

    X11Connection &connection_;
    xcb_key_symbols_t *keySymbols_ = nullptr;
    X11Connection::Subscription events_;
    ModifierMasks masks_;
    std::map<HotkeyHandlerRef, PressedHandler> handlers_;
    std::map<HotkeyRef, Grab> grabs_;
    quint64 nextReference_ = 1;
    // Auto-repeat sends a release and a press with the same time; such a press is no new press.
    xcb_keycode_t lastReleasedKey_ = 0;
    xcb_timestamp_t lastReleaseTime_ = 0;
};

} // namespace pelorin
