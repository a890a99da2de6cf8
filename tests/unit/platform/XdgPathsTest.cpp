/*
 * Checks how XdgPaths derives folders from HOME and the XDG variables: unset or relative values
 * give way to the defaults, and the user's own data folder comes before the system's.
 */
#include "platform/linux/desktop/XdgPaths.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(XdgPaths, EnvironmentIsHonouredAndRelativeValuesIgnored)
{
    test::ScopedEnvironment environment;
    // Every variable used is set or unset here, so the machine's own environment cannot sway the
    // result.
    environment.set("HOME", "/home/grace");
    environment.unset("XDG_CONFIG_HOME");
    environment.unset("XDG_DATA_HOME");
    environment.unset("XDG_DATA_DIRS");
    EXPECT_EQ(XdgPaths::home(), QStringLiteral("/home/grace"));
    EXPECT_EQ(XdgPaths::configHome(), QStringLiteral("/home/grace/.config"));
    EXPECT_EQ(XdgPaths::dataDirs(),
              (QStringList{"/home/grace/.local/share", "/usr/local/share", "/usr/share"}));

    environment.set("XDG_CONFIG_HOME", "/tmp/conf");
    environment.set("XDG_DATA_HOME", "relative/data");
    // Of the four entries, the empty and the relative one are dropped and the other two keep their
    // order.
    environment.set("XDG_DATA_DIRS", "/opt/share::relative:/usr/share");
    EXPECT_EQ(XdgPaths::configHome(), QStringLiteral("/tmp/conf"));
    EXPECT_EQ(XdgPaths::dataDirs(),
              (QStringList{"/home/grace/.local/share", "/opt/share", "/usr/share"}));

    environment.set("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(XdgPaths::configHome(), QStringLiteral("/home/grace/.config"));
}

} // namespace
} // namespace pelorin
