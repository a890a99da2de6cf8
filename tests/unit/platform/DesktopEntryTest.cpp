#include "platform/linux/desktop/DesktopEntry.h"

#include "support/ForkedCall.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Entries are looked for by name in folders anyone may have put anything into. A link into a
// package's files is an entry; a pipe, a device or something huge under the name is none, and is
// neither waited on nor read to its end. Each load runs in a child that is killed when it hangs.
TEST(DesktopEntry, OnlyASmallRegularFileIsAnEntry)
{
    QTemporaryDir folder;
    const auto at = [&](const char *name) { return folder.filePath(QString::fromLatin1(name)); };
    const auto encoded = [&](const char *name) { return QFile::encodeName(at(name)); };
    {
        QFile real(at("real.desktop"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
        real.write("[Desktop Entry]\nName=Chromium\nIcon=chromium\n");
    }
    ASSERT_EQ(::mkfifo(encoded("pipe.desktop").constData(), 0600), 0);
    ASSERT_EQ(::symlink(encoded("real.desktop").constData(), encoded("link.desktop").constData()),
              0);
    ASSERT_EQ(::symlink("/dev/zero", encoded("zero.desktop").constData()), 0);
    ASSERT_EQ(
        ::symlink(encoded("pipe.desktop").constData(), encoded("to-pipe.desktop").constData()), 0);
    {
        // Sparse: as large as it says, without the disk space.
        QFile huge(at("huge.desktop"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[Desktop Entry]\nName=Chromium\n");
        ASSERT_TRUE(huge.resize(qint64(64) << 20));
    }
    const struct {
        const char *name;
        bool isEntry;
    } cases[] = {
        {"real.desktop", true},  {"link.desktop", true},     {"pipe.desktop", false},
        {"zero.desktop", false}, {"to-pipe.desktop", false}, {"huge.desktop", false},
    };
    for (const auto &c : cases) {
        const QString path = at(c.name);
        const std::optional<int> loaded =
            test::forkedCall([&] { return DesktopEntry::load(path).has_value() ? 1 : 0; }, 10'000);
        EXPECT_TRUE(loaded.has_value()) << c.name << ": did not end";
        EXPECT_EQ(loaded == 1, c.isEntry) << c.name;
    }
}

} // namespace
} // namespace pelorin
