#pragma once

#include "core/host/BrowserWindowRaise.h"
#include "core/host/HotkeyService.h"
#include "core/host/WindowActivation.h"

#include <QString>
#include <functional>

namespace pelorin {

// What the session's display server lets the application do: listen for its global hotkey,
// give the panel the keyboard, and bring a browser's window to the front. X11 allows all three
// to any program; a Wayland compositor allows each only through its own interfaces, or not at
// all. How the hotkey is held, the hotkey service tells (its route and status). Main thread only.
class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    virtual HotkeyService &hotkeyService() = 0;
    virtual WindowActivation &windowActivation() = 0;
    virtual BrowserWindowRaise &browserWindowRaise() = 0;

    // The desktop's name as users know it ("KDE Plasma", "sway"); empty when unknown.
    virtual QString desktopName() const = 0;
    // Why Pelorin cannot bring a browser's window to the front on this desktop; empty when it
    // can.
    virtual QString windowRaiseUnavailableReason() const = 0;
    // Asks again where the answer can change during a session (a shell extension enabled
    // meanwhile); `checked` runs on the main thread once the reason above is up to date, and
    // not at all where nothing can change.
    virtual void recheckWindowRaise(std::function<void()> checked) { (void)checked; }
};

} // namespace pelorin
