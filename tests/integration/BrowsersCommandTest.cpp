#include "support/CtlProcess.h"
#include "support/HeadlessChromium.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

CtlRun runCtl(const QStringList &arguments)
{
    return test::runProgram(QStringLiteral(PELORIN_CTL), arguments);
}

QJsonObject entryFor(const QJsonArray &entries, const QString &rawValue)
{
    for (const QJsonValue &entry : entries) {
        if (entry[QStringLiteral("rawValue")] == rawValue)
            return entry.toObject();
    }
    return {};
}

TEST(BrowsersCommand, ListsTheCatalogueInOrderAsJson)
{
    const CtlRun run = runCtl({QStringLiteral("browsers"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray entries = QJsonDocument::fromJson(run.out).array();
    QStringList order;
    for (const QJsonValue &entry : entries)
        order << entry[QStringLiteral("rawValue")].toString();
    EXPECT_EQ(order, (QStringList{"safari", "chrome", "chromium", "arc", "brave", "edge", "vivaldi",
                                  "opera", "firefox"}));

    const QJsonObject safari = entryFor(entries, QStringLiteral("safari"));
    EXPECT_EQ(safari, (QJsonObject{{"rawValue", "safari"},
                                   {"displayName", "Safari"},
                                   {"bundleID", "com.apple.Safari"},
                                   {"dataDirectory", QJsonValue()},
                                   {"installed", false},
                                   {"running", false}}));
}

TEST(BrowsersCommand, HonoursTheXdgConfigFolder)
{
    test::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", "/tmp/pelorin-config-test");
    const CtlRun run = runCtl({QStringLiteral("browsers"), QStringLiteral("--json")});
    const QJsonObject brave =
        entryFor(QJsonDocument::fromJson(run.out).array(), QStringLiteral("brave"));
    EXPECT_EQ(brave[QStringLiteral("dataDirectory")].toString(),
              QStringLiteral("/tmp/pelorin-config-test/BraveSoftware/Brave-Browser"));
}

TEST(BrowsersCommand, ReportsARunningChromium)
{
    ASSERT_TRUE(test::HeadlessChromium::isAvailable()) << "Debian's chromium is not installed";
    test::HeadlessChromium chromium;
    ASSERT_TRUE(chromium.start()) << chromium.errorString().toStdString();

    const CtlRun run = runCtl({QStringLiteral("browsers"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject entry =
        entryFor(QJsonDocument::fromJson(run.out).array(), QStringLiteral("chromium"));
    EXPECT_EQ(entry[QStringLiteral("running")], true);
    EXPECT_EQ(entry[QStringLiteral("installed")], true);
    EXPECT_EQ(entry[QStringLiteral("bundleID")], QStringLiteral("org.chromium.Chromium"));
}

TEST(BrowsersCommand, UsageErrorsGoToStandardError)
{
    for (const QStringList &arguments :
         {QStringList{"browsers", "--bogus"}, QStringList{"browsers", "extra"},
          QStringList{"no-such-command"}, QStringList{}}) {
        const CtlRun run = runCtl(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("pelorin-ctl: ") || run.err.startsWith("usage:"))
            << run.err.toStdString();
    }
}

TEST(BrowsersCommand, TextOutputHasOneLinePerBrowser)
{
    const CtlRun run = runCtl({QStringLiteral("browsers")});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.count('\n'), 9);
    EXPECT_TRUE(run.out.startsWith("safari")) << run.out.toStdString();
}

// The command line reads the settings the application stored and never repairs or prunes them: a
// damaged file stays where it is, and a grant whose folder is missing for a moment is kept.
TEST(ReadOnlyCommands, LeaveTheSettingsFileAsItIs)
{
    test::TemporaryHome home;
    const QString settings = home.configHome() + QStringLiteral("/Pelorin/Pelorin.conf");
    const QByteArray grant =
        "[General]\nbrowser.dataAccess.bookmark.v1.chrome=@ByteArray({\"path\":\"/gone\"})\n";
    const QByteArray damaged("[General\n\xff\xfe\x00broken=\"\n", 16);
    for (const QByteArray &contents : {grant, damaged}) {
        QDir().mkpath(QFileInfo(settings).path());
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        for (const QStringList &arguments :
             {QStringList{"favicon", "https://site.test/", "--browser", "chrome"},
              QStringList{"hotkey", "describe", "49", "0x1800"}, QStringList{"browsers"}}) {
            runCtl(arguments);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), contents) << arguments.join(u' ').toStdString();
            file.close();
            EXPECT_EQ(QDir(QFileInfo(settings).path()).entryList(QDir::Files).size(), 1);
        }
    }
}

} // namespace
} // namespace pelorin
