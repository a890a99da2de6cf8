#pragma once

#include "core/host/HotkeyService.h"
#include "platform/linux/desktop/DesktopSession.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <memory>
#include <vector>

namespace pelorin {

// The ways a Wayland desktop can give Pelorin its global shortcut, in the order they are tried:
// the desktop's standard GlobalShortcuts portal, the desktop's own service, and last the line
// only the user can write. KDE's own service comes before the portal there: Plasma 5.27's portal
// keeps the keys it first bound whatever is asked later, so the recorder could not rebind, and
// it does not tell who holds a refused combination. GNOME has the portal from GNOME 48 only.
// sway has no portal of its own; the portal would hand it to another desktop's backend, which
// binds keys no compositor delivers.
enum class HotkeyRouteChoice {
    portal,
    portalFromGnome48, // the portal, once GNOME Shell said it is 48 or later
    kdeGlobalShortcuts,
    gnomeCustomShortcut,
    swayConfiguration,
    hyprlandConfiguration,
    desktopSettings, // a desktop Pelorin knows nothing of: bind `pelorin --toggle` there
};

std::vector<HotkeyRouteChoice> hotkeyRoutesFor(DesktopSession::Compositor compositor);

struct HotkeyRouteContext {
    QDBusConnection bus;
    // The portal's own connection: registering the application must be its first word to the
    // portal, whatever the toolkit said on the shared one.
    QDBusConnection portalBus;
    QProcessEnvironment environment;
    QString program; // the running pelorin
};

// The routes of `compositor`, one service over them.
std::unique_ptr<HotkeyService> makeWaylandHotkeyService(DesktopSession::Compositor compositor,
                                                        const HotkeyRouteContext &context);

} // namespace pelorin
