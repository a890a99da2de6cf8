#pragma once

#include <QRect>
#include <QtGlobal>

namespace pelorin {

// What the window system must do for a floating panel that the user summons from inside another
// program: keep it on every desktop and out of the task bar, and give it the keyboard although
// another program's window has the focus. Window managers with focus-stealing prevention refuse
// focus to a window that cannot show a recent user action, so the request carries one.
// `window` is the native window identifier of a shown window. Main thread only.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;

    // On every virtual desktop, skipped by task bars and pagers.
    virtual void keepOnAllDesktops(quintptr window) = 0;
    // Asks for the window to be raised and given the keyboard focus. False when the window is
    // not on screen yet (the window manager has not mapped it): nothing was asked, try again.
    // `insist`: the window manager let an earlier request go unanswered; the keyboard focus is
    // then set on the window directly, as it always is for a window that bypasses the manager.
    virtual bool activate(quintptr window, bool insist = false) = 0;
    // Whether a compositor blends translucent windows with what lies behind them; without one
    // their transparent pixels show black.
    virtual bool isCompositing() = 0;
    // Lets pointer input reach the window only inside `area` (the window's own device-independent
    // coordinates; `devicePixelRatio` is the window's scale to the window system's pixels), so that
    // a click in a translucent margin reaches what lies behind; an empty area gives the whole
    // window the input again. Where the window system cannot do that, the window keeps it all.
    virtual void setInputArea(quintptr window, const QRect &area, qreal devicePixelRatio)
    {
        Q_UNUSED(window);
        Q_UNUSED(area);
        Q_UNUSED(devicePixelRatio);
    }
    // Whether a request may go unanswered and is worth asking again. A Wayland compositor gives
    // a newly mapped window the keyboard itself; asked again later, it would hand the keyboard
    // back to the panel after the user chose another window.
    virtual bool mayDropRequests() const { return true; }
};

// Leaves everything to the toolkit: for window systems without these notions, and for tests.
class ToolkitWindowActivation final : public WindowActivation {
public:
    void keepOnAllDesktops(quintptr) override {}
    bool activate(quintptr, bool = false) override { return true; }
    bool isCompositing() override { return true; }
};

} // namespace pelorin
