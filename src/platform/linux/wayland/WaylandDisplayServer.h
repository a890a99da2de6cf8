#pragma once

#include "core/host/DisplayServer.h"
#include "platform/linux/desktop/DesktopSession.h"

#include <QDBusConnection>

#include <memory>

namespace pelorin {

class GnomeShellWindowRaise;

// A Wayland session, the application a native client of its compositor. No program may grab a
// key there: the global shortcut goes through the desktop's shortcut service, or a binding of the
// desktop runs `pelorin --toggle`. A newly mapped window gets the
// keyboard from the compositor; what else the panel needs (out of the task bar, above others)
// and raising another program's window go through the compositor's own interfaces where it has
// them.
class WaylandDisplayServer final : public DisplayServer {
public:
    // `environment` names the compositor's sockets; `program` is the running pelorin, which the
    // desktop's bindings run; `bus` is the session bus the desktop's services answer on.
    WaylandDisplayServer(DesktopSession session, const QProcessEnvironment &environment,
                         const QString &program,
                         const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~WaylandDisplayServer() override;
    WaylandDisplayServer(const WaylandDisplayServer &) = delete;
    WaylandDisplayServer &operator=(const WaylandDisplayServer &) = delete;

    HotkeyService &hotkeyService() override { return *hotkeyService_; }
    WindowActivation &windowActivation() override { return *windowActivation_; }
    BrowserWindowRaise &browserWindowRaise() override { return *windowRaise_; }
    QString desktopName() const override { return session_.desktopName(); }
    QString windowRaiseUnavailableReason() const override;
    void recheckWindowRaise(std::function<void()> checked) override;

private:
    DesktopSession session_;
    std::unique_ptr<HotkeyService> hotkeyService_;
    std::unique_ptr<WindowActivation> windowActivation_;
    std::unique_ptr<BrowserWindowRaise> windowRaise_;
    GnomeShellWindowRaise *gnomeShell_ = nullptr; // the raise, on GNOME: whether it answers
    bool canRaise_ = false;
};

} // namespace pelorin
