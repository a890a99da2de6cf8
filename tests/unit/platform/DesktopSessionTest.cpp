/*
 * Checks how environment variables are turned into a display server and a compositor. The first
 * test reads both from the environment alone. The second adds the toolkit's platform name, which
 * overrides the display server but leaves the compositor as the environment gives it. The last one
 * covers the names shown to users, which are empty for an unknown compositor.
 */
#include "platform/linux/desktop/DesktopSession.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using DisplayServer = DesktopSession::DisplayServer;
using Compositor = DesktopSession::Compositor;

// Starts from an empty environment rather than the process's own, so the desktop on which the
// tests run cannot affect the result.
QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char *, const char *>> set)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : set)
        environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return environment;
}

struct SessionCase {
    const char *name;
    QProcessEnvironment environment;
    DesktopSession expected;
};

TEST(DesktopSessionTest, TheSessionsVariablesNameTheDisplayServerAndTheCompositor)
{
    // The desktop variable may be a list, as in ubuntu:GNOME, and its case does not matter, as kde
    // shows. Hyprland is recognised by its signature alone. In the last row KDE is named but the
    // session is X11, so the compositor stays unknown.
    const SessionCase cases[] = {
        {"nothing", environmentOf({}), {DisplayServer::none, Compositor::unknown}},
        {"plain X11",
         environmentOf({{"DISPLAY", ":0"}}),
         {DisplayServer::x11, Compositor::unknown}},
        // XWayland's DISPLAY is set in every Wayland session: Wayland wins.
        {"KDE Plasma",
         environmentOf(
             {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}),
         {DisplayServer::wayland, Compositor::kwin}},
        {"Ubuntu's GNOME",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}),
         {DisplayServer::wayland, Compositor::gnomeShell}},
        // sway's own socket names it even when the desktop variable says something else.
        {"sway",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-1"},
                        {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"},
                        {"XDG_CURRENT_DESKTOP", "Unity"}}),
         {DisplayServer::wayland, Compositor::sway}},
        {"Hyprland",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-1"}, {"HYPRLAND_INSTANCE_SIGNATURE", "abc"}}),
         {DisplayServer::wayland, Compositor::hyprland}},
        {"an unknown compositor",
         environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "niri"}}),
         {DisplayServer::wayland, Compositor::unknown}},
        // A session that says it is Wayland but gives no socket (over ssh, say) is still one.
        {"session type only",
         environmentOf({{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "kde"}}),
         {DisplayServer::wayland, Compositor::kwin}},
        {"X11 KDE",
         environmentOf({{"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}),
         {DisplayServer::x11, Compositor::unknown}},
    };
    for (const SessionCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DesktopSession::fromEnvironment(row.environment), row.expected);
    }
}

TEST(DesktopSessionTest, TheToolkitsPlatformDecidesWhichServerTheProcessTalksTo)
{
    // Both display variables are set, as in a Plasma session on Wayland, so the environment alone
    // would give Wayland. Any other server below comes from the platform name.
    const QProcessEnvironment kde = environmentOf(
        {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}});
    EXPECT_EQ(DesktopSession::of(QStringLiteral("wayland"), kde),
              (DesktopSession{DisplayServer::wayland, Compositor::kwin}));
    // Forced onto XWayland, the process is an X11 client of KWin.
    EXPECT_EQ(DesktopSession::of(QStringLiteral("xcb"), kde),
              (DesktopSession{DisplayServer::x11, Compositor::kwin}));
    // Without a display server the compositor is still reported: the two fields are worked out
    // independently here.
    EXPECT_EQ(DesktopSession::of(QStringLiteral("offscreen"), kde),
              (DesktopSession{DisplayServer::none, Compositor::kwin}));
    // With no Wayland session and no desktop named, xcb gives X11 but nothing from which to tell
    // the compositor.
    EXPECT_EQ(DesktopSession::of(QStringLiteral("xcb"), environmentOf({{"DISPLAY", ":0"}})),
              (DesktopSession{DisplayServer::x11, Compositor::unknown}));
}

TEST(DesktopSessionTest, DesktopNamesAreTheOnesUsersKnow)
{
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the comma inside the braces.
    EXPECT_EQ((DesktopSession{DisplayServer::wayland, Compositor::kwin}).desktopName(),
              QStringLiteral("KDE Plasma"));
    EXPECT_EQ((DesktopSession{DisplayServer::wayland, Compositor::gnomeShell}).desktopName(),
              QStringLiteral("GNOME"));
    EXPECT_TRUE(
        (DesktopSession{DisplayServer::wayland, Compositor::unknown}).desktopName().isEmpty());
}

} // namespace
} // namespace pelorin
