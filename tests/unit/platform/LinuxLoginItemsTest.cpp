#include "platform/linux/desktop/LinuxLoginItems.h"

#include "core/host/LoginItems.h"
#include "core/settings/SettingsStore.h"
#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/LinuxUserDefaults.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// desktop-file-validate's verdict; empty when the entry is valid.
QString validationErrors(const QString &path)
{
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output =
        QString::fromLocal8Bit(validate.readAllStandardOutput() + validate.readAllStandardError());
    return validate.exitCode() == 0 && !output.contains(QStringLiteral("error")) ? QString()
                                                                                 : output;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

class LinuxLoginItemsTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    QString entry = QDir(home.configHome()).filePath(QStringLiteral("autostart/pelorin.desktop"));
};

TEST_F(LinuxLoginItemsTest, TheEntryLivesInTheAutostartFolderOfXdgConfigHome)
{
    EXPECT_EQ(LinuxLoginItems::defaultEntryPath(), entry);
}

TEST_F(LinuxLoginItemsTest, TurningTheSwitchOnWritesAValidEntryAndOffRemovesIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    LinuxUserDefaults defaults(
        QDir(home.configHome()).filePath(QStringLiteral("Pelorin/Pelorin.conf")));
    LinuxLoginItems loginItems(entry, QStringLiteral("/opt/pelorin/bin/pelorin"));
    SettingsStore store(defaults, loginItems);
    EXPECT_FALSE(store.launchAtLogin());

    store.setLaunchAtLogin(true);
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_EQ(validationErrors(entry).toStdString(), "");
    const auto written = DesktopEntry::load(entry);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->value(QStringLiteral("Exec")),
              QStringLiteral("\"/opt/pelorin/bin/pelorin\""));
    EXPECT_EQ(written->value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_TRUE(SettingsStore(defaults, loginItems).launchAtLogin());

    store.setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(SettingsStore(defaults, loginItems).launchAtLogin());
    // Turning it off again when there is nothing to remove succeeds.
    EXPECT_TRUE(loginItems.unregisterApplication());
}

TEST_F(LinuxLoginItemsTest, ProgramPathsWithSpecialCharactersStayOneLiteralArgument)
{
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const struct {
        QString path;
        QString exec;
    } cases[] = {
        {QStringLiteral("/home/a b/pelorin"), QStringLiteral("\"/home/a b/pelorin\"")},
        {QStringLiteral("/x/$HOME/`id`/pel\"orin"),
         QStringLiteral("\"/x/\\\\$HOME/\\\\`id\\\\`/pel\\\\\"orin\"")},
        {QStringLiteral("/x/100%/a\\b;rm"), QStringLiteral("\"/x/100%%/a\\\\\\\\b;rm\"")},
    };
    for (const auto &c : cases) {
        LinuxLoginItems loginItems(entry, c.path);
        ASSERT_TRUE(loginItems.registerApplication()) << c.path.toStdString();
        EXPECT_EQ(validationErrors(entry).toStdString(), "") << c.path.toStdString();
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\nExec=" + c.exec.toUtf8() + '\n'))
            << c.path.toStdString();
    }
    // A path with a line break cannot be written as one Exec line.
    QFile::remove(entry);
    LinuxLoginItems broken(entry, QStringLiteral("/x/a\nb"));
    EXPECT_FALSE(broken.registerApplication());
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(LinuxLoginItemsTest, StatusIsEnabledExactlyWhenTheEntryExistsAndIsNotHidden)
{
    LinuxLoginItems loginItems(entry, QStringLiteral("/usr/bin/pelorin"));
    EXPECT_EQ(loginItems.status(), LoginItemStatus::notRegistered);
    const struct {
        QByteArray contents;
        LoginItemStatus expected;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=pelorin\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nType=Application\nExec=pelorin\nHidden=true\n",
         LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nType=Application\nExec=pelorin\nHidden=false\n",
         LoginItemStatus::enabled},
    };
    for (const auto &c : cases) {
        writeFile(entry, c.contents);
        EXPECT_EQ(loginItems.status(), c.expected) << c.contents.constData();
    }
    // Registering again replaces a hidden entry with a visible one.
    writeFile(entry, "[Desktop Entry]\nType=Application\nExec=pelorin\nHidden=true\n");
    ASSERT_TRUE(loginItems.registerApplication());
    EXPECT_EQ(loginItems.status(), LoginItemStatus::enabled);
}

TEST_F(LinuxLoginItemsTest, AnUnwritableAutostartFolderIsARefusal)
{
    // A file where the folder should be: refused even for root.
    writeFile(QDir(home.configHome()).filePath(QStringLiteral("autostart")), "not a folder");
    LinuxLoginItems loginItems(entry, QStringLiteral("/usr/bin/pelorin"));
    EXPECT_FALSE(loginItems.registerApplication());
    EXPECT_EQ(loginItems.status(), LoginItemStatus::notRegistered);

    LinuxUserDefaults defaults(QDir(home.path()).filePath(QStringLiteral("Pelorin.conf")));
    SettingsStore store(defaults, loginItems);
    store.setLaunchAtLogin(true);
    EXPECT_TRUE(store.launchAtLogin());
    EXPECT_FALSE(SettingsStore(defaults, loginItems).launchAtLogin());
}

} // namespace
} // namespace pelorin
