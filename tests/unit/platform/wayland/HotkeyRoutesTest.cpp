/*
 * Checks the order of hotkey routes for the desktops, what a service reports when no D-Bus service
 * can be reached, and how a GNOME Shell version text becomes a number. The first and last tests
 * compare function results with tables. The middle one goes through a service in its order of use:
 * build it, install the pressed handler, register a hotkey, then read the route and the hotkey's
 * status.
 */
#include "platform/linux/wayland/HotkeyRoutes.h"
#include "platform/linux/wayland/GnomeShellVersion.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(HotkeyRoutes, EachDesktopTriesItsServicesThenTheUser)
{
    using Compositor = DesktopSession::Compositor;
    using Route = HotkeyRouteChoice;
    // The lists are compared in order, so swapping two routes fails just as a lost one does.
    const struct {
        Compositor compositor;
        std::vector<Route> routes;
    } cases[] = {
        {Compositor::kwin, {Route::kdeGlobalShortcuts, Route::portal, Route::desktopSettings}},
        {Compositor::gnomeShell,
         {Route::portalFromGnome48, Route::gnomeCustomShortcut, Route::desktopSettings}},
        {Compositor::sway, {Route::swayConfiguration}},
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
    const QDBusConnection nowhere(QStringLiteral("nowhere"));
    // Both buses are the same connection, whose name was never connected, so the portal and the
    // desktop routes fail alike and the last one remains.
    const HotkeyRouteContext context{nowhere, nowhere, QProcessEnvironment(),
                                     QStringLiteral("/usr/bin/pelorin")};
    const std::unique_ptr<HotkeyService> service =
        makeWaylandHotkeyService(DesktopSession::Compositor::unknown, context);
    ASSERT_TRUE(service->installPressedHandler([](HotkeyIdentifier) {}));
    const std::optional<HotkeyRef> hotkey = service->registerHotkey(49, 0x1800, {});
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(service->route().kind, HotkeyRoute::Kind::userConfiguration);
    EXPECT_EQ(service->status(*hotkey).state, HotkeyStatus::State::needsUser);
    EXPECT_TRUE(service->status(*hotkey).detail.contains(QStringLiteral("pelorin --toggle")));
}

TEST(HotkeyRoutes, ReadsGnomeShellsMajorVersion)
{
    // What follows the first dot does not matter, so "48.beta" gives 48. What precedes it must be
    // a plain number of sensible length: "48x" and 123456 give none.
    const struct {
        const char *version;
        std::optional<int> major;
    } cases[] = {
        {"43.9", 43},
        {"48.beta", 48},
        {"50", 50},
        {"", std::nullopt},
        {"v48", std::nullopt},
        {"48x", std::nullopt},
        {"123456.1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GnomeShellVersion::majorOf(QLatin1String(c.version)), c.major) << c.version;
}

} // namespace
} // namespace pelorin
