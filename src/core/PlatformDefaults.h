#pragma once

#include "core/hotkey/HotkeyCombo.h"

namespace pelorin {

// Defaults that differ between host systems. Every other default is the same everywhere and stays
// where it is used.
struct PlatformDefaults {
    // The global hotkey on first run and after "Reset".
    HotkeyCombo hotkey;

    // Option-Tab.
    static const PlatformDefaults &macOS();
    // Ctrl+Alt+Space: every Linux window manager keeps Alt+Tab for its own window switcher, so
    // the macOS default could never be grabbed there.
    static const PlatformDefaults &linuxDesktop();
    // The defaults of the system this build runs on.
    static const PlatformDefaults &current();
};

} // namespace pelorin
