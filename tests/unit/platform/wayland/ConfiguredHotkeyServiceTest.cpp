/*
 * Checks the hotkey service for compositors where the user's own configuration binds the key:
 * recognising a binding in sway's configuration text, building the command a binding runs, and
 * giving the line to show the user. The first two are static functions that work from their
 * arguments; the last goes through a service object, which registers a hotkey and is then asked
 * for its status and route. The same key combination serves the first and the last, so the line
 * given for sway has the form the recogniser accepts.
 */
#include "platform/linux/wayland/ConfiguredHotkeyService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace CarbonModifier;
using State = HotkeyStatus::State;

// The combination the cases spell out: key code 49 is their space, control is Ctrl, and option is
// Mod1 for sway and ALT for Hyprland.
const HotkeyCombo controlAltSpace{49, control | option};

// The modifiers must be the same set, in whatever order or spelling, so one more makes it another
// binding. In the variable case $alt stands for Mod1, which turns Ctrl+$alt+space into the
// combination asked for; $altgr begins with the same letters and is there to be told apart from
// it.
TEST(ConfiguredHotkeyService, RecognisesSwaysBindingOfTheToggle)
{
    const struct {
        const char *what;
        const char *configuration;
        bool binds;
    } cases[] = {
        {"the line Settings shows", "bindsym Ctrl+Mod1+space exec pelorin --toggle\n", true},
        {"aliases, another order, flags, an absolute path",
         "  bindsym --no-repeat --to-code Mod1+Control+Space exec --no-startup-id "
         "/usr/bin/pelorin --toggle\n",
         true},
        {"a variable",
         "set $alt Mod1\nset $altgr Mod5\nbindsym Ctrl+$alt+space exec 'pelorin' "
         "--toggle\n",
         true},
        {"another key", "bindsym Ctrl+Mod1+k exec pelorin --toggle\n", false},
        {"a modifier more", "bindsym Ctrl+Shift+Mod1+space exec pelorin --toggle\n", false},
        {"another program", "bindsym Ctrl+Mod1+space exec notpelorin --toggle\n", false},
        {"pelorin without the toggle", "bindsym Ctrl+Mod1+space exec pelorin --settings\n", false},
        {"commented out", "# bindsym Ctrl+Mod1+space exec pelorin --toggle\n", false},
        {"not a binding", "exec pelorin --toggle Ctrl+Mod1+space\n", false},
        {"nothing", "", false},
    };
    for (const auto &c : cases) {
        // The rows share one source line for their check, so the trace is what tells which of them
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConfiguredHotkeyService::swayConfigurationBinds(
                      QString::fromUtf8(c.configuration), controlAltSpace),
                  c.binds);
    }
}

// Sway and Hyprland run the command through a shell, so a path with a space, a dollar sign or a
// semicolon gives no command at all instead of a quoted one. A relative path is refused too, as
// its meaning would depend on the compositor's working directory.
TEST(ConfiguredHotkeyService, TheCommandIsAPlainPathOrNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString installed = folder.filePath(QStringLiteral("pelorin"));
    // An empty file is enough to give the first two rows a path that exists.
    QFile file(installed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        const char *what;
        QString program;
        // Where pelorin is found on PATH, empty if nowhere. The bare name is enough only when this
        // is the program itself; otherwise it would start another copy or none, so the full path
        // is written.
        QString onPath;
        std::optional<QString> command;
    } cases[] = {
        {"the pelorin on PATH", installed, installed, QStringLiteral("pelorin --toggle")},
        {"another pelorin on PATH", QStringLiteral("/opt/p/pelorin"), installed,
         QStringLiteral("/opt/p/pelorin --toggle")},
        {"none on PATH", QStringLiteral("/home/u/build/bin/pelorin"), QString(),
         QStringLiteral("/home/u/build/bin/pelorin --toggle")},
        {"a space", QStringLiteral("/home/u/my build/pelorin"), QString(), std::nullopt},
        {"a shell's words", QStringLiteral("/tmp/$(reboot)/pelorin"), QString(), std::nullopt},
        {"a command separator", QStringLiteral("/tmp/a;b/pelorin"), QString(), std::nullopt},
        {"a relative path", QStringLiteral("bin/pelorin"), QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConfiguredHotkeyService::toggleCommand(c.program, c.onPath), c.command);
    }
}

TEST(ConfiguredHotkeyService, SaysTheLineForEachCompositor)
{
    using Compositor = ConfiguredHotkeyService::Compositor;
    const QString program = QStringLiteral("/opt/pelorin/bin/pelorin");
    const struct {
        Compositor compositor;
        const char *line;
        bool bindsOnRequest;
    } cases[] = {
        {Compositor::sway, "bindsym Ctrl+Mod1+space exec /opt/pelorin/bin/pelorin --toggle", true},
        {Compositor::hyprland, "bind = CTRL ALT, space, exec, /opt/pelorin/bin/pelorin --toggle",
         false},
        {Compositor::other, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A socket that is not there: the look into sway's configuration finds nothing.
        ConfiguredHotkeyService service(c.compositor, program, QStringLiteral("/nonexistent"));
        // Registering succeeds although nothing is bound yet: the caller gets a hotkey whose
        // status says what the user still has to do.
        const std::optional<HotkeyRef> hotkey =
            service.registerHotkey(controlAltSpace.keyCode, controlAltSpace.carbonModifiers, {});
        ASSERT_TRUE(hotkey);
        const HotkeyStatus status = service.status(*hotkey);
        EXPECT_EQ(status.state, State::needsUser);
        // Empty for a compositor whose syntax is not known; the detail is filled even then, so
        // there is still something to tell the user.
        EXPECT_EQ(status.configurationLine, QLatin1String(c.line));
        EXPECT_FALSE(status.detail.isEmpty());
        EXPECT_EQ(service.route().kind, HotkeyRoute::Kind::userConfiguration);
        EXPECT_EQ(service.route().canBindOnRequest, c.bindsOnRequest);
    }
    // A key the compositor has no name for is refused at once.
    ConfiguredHotkeyService sway(Compositor::sway, program);
    // The refusal is an empty result, not a hotkey whose status reports a failure.
    EXPECT_FALSE(sway.registerHotkey(10, control, {}));
}

} // namespace
} // namespace pelorin
