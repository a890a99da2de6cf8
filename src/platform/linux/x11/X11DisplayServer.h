#pragma once

#include "core/host/DisplayServer.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11HotkeyService.h"
#include "platform/linux/x11/X11WindowActivation.h"

namespace pelorin {

// An X11 session: one connection to the X server, the hotkey grab and the window requests over
// it. Every program may do all three there.
class X11DisplayServer final : public DisplayServer {
public:
    X11DisplayServer();
    X11DisplayServer(const X11DisplayServer &) = delete;
    X11DisplayServer &operator=(const X11DisplayServer &) = delete;

    HotkeyService &hotkeyService() override { return hotkeyService_; }
    WindowActivation &windowActivation() override { return windowActivation_; }
    BrowserWindowRaise &browserWindowRaise() override { return windowActivation_; }
    QString desktopName() const override { return {}; }
    QString windowRaiseUnavailableReason() const override { return {}; }

private:
    X11Connection connection_;
    X11HotkeyService hotkeyService_;
    X11WindowActivation windowActivation_;
};

} // namespace pelorin
