#include "platform/linux/wayland/HotkeyRoutes.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(HotkeyRoutes, EachDesktopTriesThePortalThenItsOwnServiceThenTheUser)
{
    using Compositor = DesktopSession::Compositor;
    using Route = HotkeyRouteChoice;
    const struct {
        Compositor compositor;
        std::vector<Route> routes;
    } cases[] = {
        {Compositor::kwin, {Route::portal, Route::kdeGlobalShortcuts, Route::desktopSettings}},
        {Compositor::gnomeShell,
         {Route::portal, Route::gnomeCustomShortcut, Route::desktopSettings}},
        {Compositor::sway, {Route::portal, Route::swayConfiguration}},
        {Compositor::hyprland, {Route::portal, Route::hyprlandConfiguration}},
        {Compositor::unknown, {Route::portal, Route::desktopSettings}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.compositor));
        EXPECT_EQ(hotkeyRoutesFor(c.compositor), c.routes);
    }
}

TEST(HotkeyRoutes, WithoutAnyServiceTheUserIsToldWhatToBind)
{
    // A private bus address that leads nowhere: no portal, no desktop service answers.
    const HotkeyRouteContext context{QDBusConnection(QStringLiteral("nowhere")),
                                     QProcessEnvironment(), QStringLiteral("/usr/bin/pelorin")};
    const std::unique_ptr<HotkeyService> service =
        makeWaylandHotkeyService(DesktopSession::Compositor::unknown, context);
    ASSERT_TRUE(service->installPressedHandler([](HotkeyIdentifier) {}));
    const std::optional<HotkeyRef> hotkey = service->registerHotkey(49, 0x1800, {});
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(service->route().kind, HotkeyRoute::Kind::userConfiguration);
    EXPECT_EQ(service->status(*hotkey).state, HotkeyStatus::State::needsUser);
    EXPECT_TRUE(service->status(*hotkey).detail.contains(QStringLiteral("pelorin --toggle")));
}

} // namespace
} // namespace pelorin
