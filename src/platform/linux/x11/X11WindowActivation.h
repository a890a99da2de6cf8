#pragma once

#include "core/browsers/BrowserWindowMatch.h"
#include "core/host/BrowserWindowRaise.h"
#include "core/host/WindowActivation.h"
#include "platform/linux/x11/X11Connection.h"

#include <vector>
#include <xcb/xcb.h>

namespace pelorin {

// Floating-panel requests to an EWMH window manager, on the process's X connection: the window
// goes on every desktop and out of task bars, and is activated the way a pager asks for it, with
// the server's current time. A window manager with focus-stealing prevention refuses focus to a
// program whose last user action it did not see (the hotkey press went to our grab, not to the
// window), so the request must carry a fresh timestamp and say the user asked for it. The same
// request raises a browser's window after Pelorin asked the browser to show a tab.
class X11WindowActivation final : public WindowActivation, public BrowserWindowRaise {
public:
    // Without an X server every call does nothing. `connection` outlives the activation.
    explicit X11WindowActivation(X11Connection &connection);
    ~X11WindowActivation() override;
    X11WindowActivation(const X11WindowActivation &) = delete;
    X11WindowActivation &operator=(const X11WindowActivation &) = delete;

    bool isConnected() const { return connection_.isConnected(); }

    void keepOnAllDesktops(quintptr window) override;
    bool activate(quintptr window, bool insist = false) override;
    // A compositing manager owns the _NET_WM_CM_Sn selection of the screen.
    bool isCompositing() override;
    // The window's input shape (the SHAPE extension): outside it, clicks go to the windows below.
    void setInputArea(quintptr window, const QRect &area, qreal devicePixelRatio) override;
    // The managed window of the browser (its process, or its application id matched against
    // WM_CLASS) found by findActivatedWindow's rule. Never a guess between several.
    bool raise(const ActivatedWindow &window) override;

    // The X server's time now, or XCB_CURRENT_TIME when the server does not say in time.
    xcb_timestamp_t serverTime();

private:
    // The windows the manager lists, each with its process, title and WM_CLASS.
    std::vector<CompositorWindow> managedWindows();
    template <typename Value>
    std::vector<Value> property(xcb_window_t window, const char *name, xcb_atom_t type,
                                quint32 longest);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, quint32 d0, quint32 d1 = 0,
                    quint32 d2 = 0);

    X11Connection &connection_;
    xcb_window_t clock_ = 0; // a window of ours whose property changes tell the time
};

} // namespace pelorin
