#include "core/PlatformDefaults.h"

#include <QtGlobal>

namespace pelorin {

const PlatformDefaults &PlatformDefaults::macOS()
{
    static const PlatformDefaults defaults{HotkeyCombo::defaultCombo()};
    return defaults;
}

const PlatformDefaults &PlatformDefaults::linuxDesktop()
{
    // Key code 49 is Space.
    static const PlatformDefaults defaults{
        HotkeyCombo{49, CarbonModifier::control | CarbonModifier::option}};
    return defaults;
}

const PlatformDefaults &PlatformDefaults::current()
{
#if defined(Q_OS_MACOS)
    return macOS();
#else
    return linuxDesktop();
#endif
}

} // namespace pelorin
