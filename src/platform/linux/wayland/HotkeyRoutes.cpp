/*
 * Decides which global shortcut mechanisms fit a Wayland compositor and builds them as one
 * service. hotkeyRoutesFor() gives the ordered choices, makeRoute() turns each into a service with
 * what it needs from the context, and makeWaylandHotkeyService() hands the list to a
 * FallbackHotkeyService. The order set in the first function is carried through unchanged, so a
 * change of preference belongs there and nowhere else.
 */
#include "platform/linux/wayland/HotkeyRoutes.h"

#include "core/hotkey/FallbackHotkeyService.h"
#include "core/hotkey/GatedHotkeyService.h"
#include "platform/linux/wayland/ConfiguredHotkeyService.h"
#include "platform/linux/wayland/GnomeKeybindingHotkeyService.h"
#include "platform/linux/wayland/GnomeShellVersion.h"
#include "platform/linux/wayland/KGlobalAccelHotkeyService.h"
#include "platform/linux/wayland/PortalHotkeyService.h"

namespace pelorin {

std::vector<HotkeyRouteChoice> hotkeyRoutesFor(DesktopSession::Compositor compositor)
{
    using Compositor = DesktopSession::Compositor;
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a compositor is added. Leaving the switch gives the general list at the end.
    switch (compositor) {
    case Compositor::kwin:
        return {HotkeyRouteChoice::kdeGlobalShortcuts, HotkeyRouteChoice::portal,
                HotkeyRouteChoice::desktopSettings};
    case Compositor::gnomeShell:
        return {HotkeyRouteChoice::portalFromGnome48, HotkeyRouteChoice::gnomeCustomShortcut,
                HotkeyRouteChoice::desktopSettings};
    case Compositor::sway:
        // A single choice: with neither the portal nor desktopSettings listed, there is nothing
        // after sway's own configuration to fall back to.
        return {HotkeyRouteChoice::swayConfiguration};
    case Compositor::hyprland:
        return {HotkeyRouteChoice::portal, HotkeyRouteChoice::hyprlandConfiguration};
    case Compositor::unknown:
        break;
    }
    return {HotkeyRouteChoice::portal, HotkeyRouteChoice::desktopSettings};
}

namespace {

constexpr auto applicationID = "org.pelorin.Pelorin";
constexpr int gnomeWithThePortal = 48;
constexpr int versionMilliseconds = 2'000;

// Shared by the plain and the gated portal route, so that both use the portal's own connection and
// the same application id.
std::unique_ptr<HotkeyService> makePortal(const HotkeyRouteContext &context)
{
    return std::make_unique<PortalHotkeyService>(
        context.portalBus, PortalHotkeyService::Deadlines{}, QLatin1String(applicationID));
}

std::unique_ptr<HotkeyService> makeRoute(HotkeyRouteChoice choice,
                                         const HotkeyRouteContext &context)
{
    using Compositor = ConfiguredHotkeyService::Compositor;
    switch (choice) {
    case HotkeyRouteChoice::kdeGlobalShortcuts:
        return std::make_unique<KGlobalAccelHotkeyService>(context.bus);
    case HotkeyRouteChoice::portal:
        return makePortal(context);
    case HotkeyRouteChoice::portalFromGnome48:
        // The portal service is built right away, but wrapped with the version question. That
        // question goes over the shared bus, not portalBus. The bus is captured by copy because
        // `context` is only a reference, which may be gone when the question is asked.
        return std::make_unique<GatedHotkeyService>(
            makePortal(context), [bus = context.bus](GatedHotkeyService::Answer answer) {
                GnomeShellVersion::checkAtLeast(bus, gnomeWithThePortal, versionMilliseconds,
                                                std::move(answer));
            });
    case HotkeyRouteChoice::gnomeCustomShortcut:
        return std::make_unique<GnomeKeybindingHotkeyService>(context.program,
                                                              context.environment);
    case HotkeyRouteChoice::swayConfiguration:
        // Only sway's route is given a socket path; value() yields an empty string when SWAYSOCK
        // is not set.
        return std::make_unique<ConfiguredHotkeyService>(
            Compositor::sway, context.program,
            context.environment.value(QStringLiteral("SWAYSOCK")));
    case HotkeyRouteChoice::hyprlandConfiguration:
        return std::make_unique<ConfiguredHotkeyService>(Compositor::hyprland, context.program);
    case HotkeyRouteChoice::desktopSettings:
        // Leaves the switch for the return below, so desktopSettings and a value without a case
        // both get the service for other desktops.
        break;
    }
    return std::make_unique<ConfiguredHotkeyService>(Compositor::other, context.program);
}

} // namespace

std::unique_ptr<HotkeyService> makeWaylandHotkeyService(DesktopSession::Compositor compositor,
                                                        const HotkeyRouteContext &context)
{
    std::vector<std::unique_ptr<HotkeyService>> routes;
    // On GNOME, for example, `routes` ends up holding the gated portal, the custom shortcut and
    // the desktop settings, in that order.
    for (const HotkeyRouteChoice choice : hotkeyRoutesFor(compositor)) {
        if (std::unique_ptr<HotkeyService> route = makeRoute(choice, context))
            routes.push_back(std::move(route));
    }
    return std::make_unique<FallbackHotkeyService>(std::move(routes));
}

} // namespace pelorin
