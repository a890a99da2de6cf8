#include "core/PlatformTexts.h"

#include <QtGlobal>

namespace pelorin {

const PlatformTexts &PlatformTexts::macOS()
{
    static const PlatformTexts texts{
        QStringLiteral("Enable it in System Settings → Privacy & Security → Automation."),
    };
    return texts;
}

// On Linux the browsers are reached through Pelorin's browser extension; without it connected
// there is nothing to allow.
const PlatformTexts &PlatformTexts::linuxDesktop()
{
    static const PlatformTexts texts{
        QStringLiteral("Connect it with the Pelorin browser extension (run “pelorin-ctl bridge "
                       "install” and load the extension)."),
    };
    return texts;
}

const PlatformTexts &PlatformTexts::current()
{
#if defined(Q_OS_MACOS)
    return macOS();
#else
    return linuxDesktop();
#endif
}

} // namespace pelorin
