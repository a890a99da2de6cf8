#pragma once

#include "core/browsers/ActivatedWindow.h"

namespace pelorin {

// Brings a browser's window to the front once the browser was asked to show a tab in it. A
// browser focuses its own window, but desktops that prevent focus stealing may refuse a program
// that the user did not just click (the hotkey went to Pelorin): the desktop is asked on the
// user's behalf. Main thread only.
class BrowserWindowRaise {
public:
    virtual ~BrowserWindowRaise() = default;

    // False when no such window was found, or the desktop cannot be asked.
    virtual bool raise(const ActivatedWindow &window) = 0;
};

} // namespace pelorin
