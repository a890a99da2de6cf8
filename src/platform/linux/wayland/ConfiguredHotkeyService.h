#pragma once

#include "core/host/HotkeyService.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/wayland/BackgroundWorker.h"

#include <QObject>
#include <QString>
#include <map>
#include <optional>

namespace pelorin {

// Compositors where only a line in their own configuration binds a key to a program: sway,
// Hyprland, and any Wayland desktop Pelorin knows no shortcut service of. The key runs
// `pelorin --toggle`, which reaches the running copy; no press comes through this service. The
// route says the exact line; on sway it also binds it for the running session on request, and
// recognises a configuration that has it already (both over sway's socket, on a thread of its
// own).
class ConfiguredHotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT
public:
    enum class Compositor { sway, hyprland, other };

    // `program` is the running pelorin's path; `swaySocket` sway's $SWAYSOCK (sway only).
    ConfiguredHotkeyService(Compositor compositor, QString program, QString swaySocket = {},
                            QObject *parent = nullptr);
    ~ConfiguredHotkeyService() override;

    std::optional<HotkeyHandlerRef> installPressedHandler(PressedHandler handler) override;
    void removeHandler(HotkeyHandlerRef) override {}
    std::optional<HotkeyRef> registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                            HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyRef hotkey) override;
    HotkeyRoute route() const override;
    HotkeyStatus status(HotkeyRef hotkey) const override;
    void setStatusHandler(StatusHandler handler) override { statusHandler_ = std::move(handler); }
    void bindOnRequest(HotkeyRef hotkey) override;

    // The command the key runs: `pelorin --toggle` when the pelorin found on PATH is this one,
    // else this program's absolute path; nothing when that path holds characters a
    // compositor's command line would read as more than a path.
    static std::optional<QString> toggleCommand(const QString &program, const QString &onPath);
    // Whether sway's configuration text binds `combo` to `pelorin … --toggle`; `$variables`
    // set in the text are expanded, modifier names' aliases and their order do not matter.
    static bool swayConfigurationBinds(const QString &configuration, const HotkeyCombo &combo);

private:
    struct Registration {
        HotkeyCombo combo;
        HotkeyStatus status;
    };

    QString lineFor(const HotkeyCombo &combo) const;
    HotkeyStatus needsUser(const HotkeyCombo &combo) const;
    void lookIntoSwayConfiguration(HotkeyRef hotkey);
    void bindInSway(HotkeyRef hotkey);
    void settle(HotkeyRef hotkey, const HotkeyCombo &combo, const HotkeyStatus &status);

    Compositor compositor_;
    QString program_;
    std::optional<QString> command_;
    QString swaySocket_;
    std::map<HotkeyRef, Registration> registrations_;
    std::optional<HotkeyCombo> boundInSession_; // what "Bind now" gave sway's running session
    StatusHandler statusHandler_;
    quint64 nextReference_ = 1;
    BackgroundWorker worker_; // last: joined before the rest goes
};

} // namespace pelorin
