#pragma once

#include "core/host/HotkeyService.h"
#include "platform/linux/desktop/DesktopSession.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <memory>
#include <vector>

namespace pelorin {

// The ways a Wayland desktop can give Pelorin its global shortcut, in the order they are tried:
// the desktop's standard GlobalShortcuts portal first, then the desktop's own service, and last
// the line only the user can write.
enum class HotkeyRouteChoice {
    portal,
    kdeGlobalShortcuts,
    gnomeCustomShortcut,
    swayConfiguration,
    hyprlandConfiguration,
    desktopSettings, // a desktop Pelorin knows nothing of: bind `pelorin --toggle` there
};

std::vector<HotkeyRouteChoice> hotkeyRoutesFor(DesktopSession::Compositor compositor);

struct HotkeyRouteContext {
    QDBusConnection bus;
    QProcessEnvironment environment;
    QString program; // the running pelorin
};

// The routes of `compositor`, one service over them.
std::unique_ptr<HotkeyService> makeWaylandHotkeyService(DesktopSession::Compositor compositor,
                                                        const HotkeyRouteContext &context);

} // namespace pelorin
