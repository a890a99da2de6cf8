#include "core/PlatformTexts.h"

#include <QtGlobal>

namespace pelorin {

const PlatformTexts &PlatformTexts::macOS()
{
    static const PlatformTexts texts{
        QStringLiteral("Enable it in System Settings → Privacy & Security → Automation."),
        QStringLiteral("not authorized (System Settings → Privacy → Automation)"),
        QStringLiteral("%1 is not authorized"),
        QStringLiteral(
            "Pelorin needs permission to control %1.\n\nOpen System Settings → Privacy & "
            "Security → Automation and enable %1 under Pelorin."),
        QStringLiteral("Open System Settings"),
        QStringLiteral("Grant read-only access to a browser's Application Support folder so "
                       "Pelorin can show the real page favicon next to each tab. Without access "
                       "the row shows the browser's app icon instead \u2014 search still works."),
        false,
    };
    return texts;
}

// On Linux the browsers are reached through Pelorin's browser extension; without it connected
// there is nothing to allow, and Pelorin's own settings are where the user connects it.
const PlatformTexts &PlatformTexts::linuxDesktop()
{
    static const PlatformTexts texts{
        QStringLiteral("Connect it with the Pelorin browser extension (run “pelorin-ctl bridge "
                       "install” and load the extension)."),
        QStringLiteral("not connected (install the Pelorin browser extension)"),
        QStringLiteral("%1 is not connected"),
        QStringLiteral("Pelorin reaches %1 through its browser extension, which is not connected."
                       "\n\nOpen Pelorin Settings → Permissions to connect %1, then load the "
                       "extension in %1."),
        QStringLiteral("Open Pelorin Settings"),
        QStringLiteral("Grant read-only access to a browser's data folder (in ~/.config) so "
                       "Pelorin can show the real page favicon next to each tab. Without access "
                       "the row shows the browser's icon instead \u2014 search still works."),
        true,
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
