/*
 * Feeds desktop entry text to the parser and checks which keys it returns. Only the main group
 * counts, and text without that group, like a file that cannot be loaded, gives no entry at all.
 */
#include "platform/linux/desktop/DesktopEntry.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(DesktopEntry, ReadsUnlocalisedKeysOfTheMainGroup)
{
    // Three lines compete for Icon: the German one and the one in the action group must both lose,
    // and the spaces around the equals sign and at the line's end are dropped.
    const auto entry = DesktopEntry::parse("# comment\n"
                                           "[Desktop Entry]\n"
                                           "Name=Chromium\n"
                                           "Icon[de]=chromium-de\n"
                                           "Icon = chromium \n"
                                           "Exec=/usr/bin/chromium %U\n"
                                           "[Desktop Action new-window]\n"
                                           "Icon=other\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value(QStringLiteral("Icon")), QStringLiteral("chromium"));
    EXPECT_EQ(entry->value(QStringLiteral("Exec")), QStringLiteral("/usr/bin/chromium %U"));
    // A missing key reads as an empty string, so value cannot tell it from a key left empty.
    EXPECT_EQ(entry->value(QStringLiteral("Missing")), QString());
}

TEST(DesktopEntry, RejectsFilesWithoutTheMainGroup)
{
    for (const char *contents : {"", "Icon=x\n", "[Other]\nIcon=x\n", "\xff\xfe\x00\x01"})
        EXPECT_FALSE(DesktopEntry::parse(contents).has_value()) << contents;
    EXPECT_FALSE(DesktopEntry::load(QStringLiteral("/nonexistent/x.desktop")).has_value());
}

} // namespace
} // namespace pelorin
