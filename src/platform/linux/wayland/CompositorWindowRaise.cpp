#include "platform/linux/wayland/CompositorWindowRaise.h"

#include "platform/linux/wayland/HyprlandWindowRaise.h"
#include "platform/linux/wayland/KWinWindowRaise.h"
#include "platform/linux/wayland/SwayWindowRaise.h"

#include <QDBusConnection>

namespace pelorin {

std::unique_ptr<BrowserWindowRaise>
makeCompositorWindowRaise(DesktopSession::Compositor compositor,
                          const QProcessEnvironment &environment, const QDBusConnection &bus)
{
    switch (compositor) {
    case DesktopSession::Compositor::sway: {
        const QString socket = environment.value(QStringLiteral("SWAYSOCK"));
        if (!socket.startsWith(u'/'))
            return nullptr;
        return std::make_unique<SwayWindowRaise>(socket);
    }
    case DesktopSession::Compositor::hyprland: {
        QStringList sockets = HyprlandWindowRaise::socketPathsFor(environment);
        if (sockets.isEmpty())
            return nullptr;
        return std::make_unique<HyprlandWindowRaise>(std::move(sockets));
    }
    case DesktopSession::Compositor::kwin: {
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runtime.startsWith(u'/'))
            return nullptr;
        return std::make_unique<KWinWindowRaise>(bus, runtime);
    }
    case DesktopSession::Compositor::gnomeShell:
    case DesktopSession::Compositor::unknown:
        break;
    }
    return nullptr;
}

} // namespace pelorin
