/*
 * Tests where a copy of the program expects its parts and which copy should start at login. Paths
 * follow from the folder holding the program, and a desktop entry beside it marks the copy as
 * installed. The login tests write small scripts and entries into temporary folders, then check
 * the choice among the running copy, the user's entry and the system's. The last test goes through
 * the real login item class and reads back the entry it wrote.
 */
#include "platform/linux/desktop/Installation.h"

#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/LinuxLoginItems.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Creates missing parent folders and replaces an existing file. A failed ASSERT ends only this
// helper, so the calling test continues without the file.
void writeFile(const QString &path, const QByteArray &contents, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
    file.close();
    // Adds the owner's execute bit to the permissions the file already has, so that it can pass as
    // a program.
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// Names the same program in Exec and TryExec, so the two keys cannot disagree about which copy is
// meant.
QByteArray desktopEntryStarting(const QString &program)
{
    return "[Desktop Entry]\nType=Application\nName=Pelorin\nExec=" + program.toUtf8() +
           "\nTryExec=" + program.toUtf8() + "\n";
}

TEST(Installation, ThePartsSitBesideTheProgramsAsInstalled)
{
    // The trailing slash is deliberate: the parts hang off the parent of bin, here /opt/pelorin,
    // and must come out without doubled slashes or a wrong parent.
    const Installation installation(QStringLiteral("/opt/pelorin/bin/"));
    EXPECT_EQ(installation.program(), QStringLiteral("/opt/pelorin/bin/pelorin"));
    EXPECT_EQ(installation.bridgeExecutable(),
              QStringLiteral("/opt/pelorin/libexec/pelorin/pelorin-bridge"));
    EXPECT_EQ(installation.extensionFolder(),
              QStringLiteral("/opt/pelorin/share/pelorin/extension"));
    EXPECT_EQ(installation.desktopEntry(),
              QStringLiteral("/opt/pelorin/share/applications/org.pelorin.Pelorin.desktop"));
}

TEST(Installation, OnlyACopyWithItsDesktopEntryCountsAsInstalled)
{
    QTemporaryDir prefix;
    const Installation installation(prefix.filePath(QStringLiteral("bin")));
    EXPECT_FALSE(installation.isInstalled());
    // Only the entry is written, never the program itself, and the same object then changes its
    // answer. So isInstalled looks at the disk on each call, and the entry alone decides.
    writeFile(installation.desktopEntry(), desktopEntryStarting(installation.program()));
    EXPECT_TRUE(installation.isInstalled());
}

// Which program the launch-at-login entry starts, for a copy in the build tree or installed, with
// our desktop entries in the user's and the system's data folders.
TEST(Installation, LoginStartsThisCopyWhenInstalledElseTheInstalledOne)
{
    test::TemporaryHome home;
    QTemporaryDir place;
    // The programs live under place and the entries under home, so only the path written in an
    // entry leads to a program.
    const QString buildTree = place.filePath(QStringLiteral("build/bin"));
    const QString userCopy = place.filePath(QStringLiteral("home/.local/bin/pelorin"));
    const QString systemCopy = place.filePath(QStringLiteral("usr/bin/pelorin"));
    const QString entryName = QStringLiteral("applications/org.pelorin.Pelorin.desktop");
    const QString userEntry = QDir(home.dataHome()).filePath(entryName);
    const QString systemEntry = QDir(home.systemDataDir()).filePath(entryName);

    struct Case {
        const char *name;
        QString running; // the running copy's program folder
        bool runningInstalled;
        QString userEntryProgram; // empty: no entry
        bool userProgramExists;
        QString systemEntryProgram; // empty: no entry
        QString expected;
    };
    // The fallback when no entry is usable. This file is never created, so the running copy is
    // returned without a check that it exists.
    const QString buildProgram = Installation(buildTree).program();
    // The order tested is: the running copy if installed, then the user's entry, then the
    // system's, then the running copy after all. An entry is passed over if its program is gone or
    // its path is relative. In the last row the running copy is systemCopy itself, which wins
    // although the user's entry names an existing program.
    const Case cases[] = {
        {"build tree, nothing installed", buildTree, false, {}, false, {}, buildProgram},
        {"build tree, installed in ~/.local", buildTree, false, userCopy, true, {}, userCopy},
        {"build tree, installed system-wide", buildTree, false, {}, false, systemCopy, systemCopy},
        {"build tree, the user's entry names a removed program", buildTree, false, userCopy, false,
         systemCopy, systemCopy},
        {"build tree, an entry with a relative program",
         buildTree,
         false,
         QStringLiteral("pelorin"),
         false,
         {},
         buildProgram},
        {"installed copy, another installed elsewhere",
         QFileInfo(systemCopy).path(),
         true,
         userCopy,
         true,
         {},
         systemCopy},
    };
    for (const Case &c : cases) {
        // Clears what the previous case left behind; removing a file that is not there does
        // nothing.
        QFile::remove(userEntry);
        QFile::remove(systemEntry);
        QFile::remove(userCopy);
        // Takes the whole tree, since an installed running copy under usr also has its desktop
        // entry there.
        QDir(place.filePath(QStringLiteral("usr"))).removeRecursively();
        // Present in every case, so rows without a system entry show that a program is not found
        // merely because it exists.
        writeFile(systemCopy, "#!/bin/sh\n", true);
        if (!c.userEntryProgram.isEmpty())
            writeFile(userEntry, desktopEntryStarting(c.userEntryProgram));
        if (c.userProgramExists)
            writeFile(userCopy, "#!/bin/sh\n", true);
        if (!c.systemEntryProgram.isEmpty())
            writeFile(systemEntry, desktopEntryStarting(c.systemEntryProgram));
        const Installation running(c.running);
        if (c.runningInstalled)
            writeFile(running.desktopEntry(), desktopEntryStarting(running.program()));

        EXPECT_EQ(running.programToStartAtLogin(), c.expected) << c.name;
    }
}

TEST(Installation, TheStandardLoginEntryStartsTheInstalledPelorin)
{
    // The test program runs from the build tree, which is not an installation.
    test::TemporaryHome home;
    QTemporaryDir prefix;
    const QString installed = prefix.filePath(QStringLiteral("bin/pelorin"));
    writeFile(installed, "#!/bin/sh\n", true);
    writeFile(
        QDir(home.dataHome()).filePath(QStringLiteral("applications/org.pelorin.Pelorin.desktop")),
        desktopEntryStarting(installed));

    // Created after the temporary home and the installed entry, so that registering finds both in
    // place.
    LinuxLoginItems loginItems;
    ASSERT_TRUE(loginItems.registerApplication());
    const auto entry = DesktopEntry::load(LinuxLoginItems::defaultEntryPath());
    ASSERT_TRUE(entry.has_value());
    // The path was unquoted in the installed entry but is written in double quotes here, which
    // keeps a path with spaces one argument. The value is returned raw, quotes included.
    EXPECT_EQ(entry->value(QStringLiteral("Exec")), u'"' + installed + u'"');
}

} // namespace
} // namespace pelorin
