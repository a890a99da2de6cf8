/*
 * Runs the `hotkey` commands of pelorin-ctl as a separate process and checks exit codes, stdout
 * and stderr. The `describe` and usage-error tests need no display. The `listen` tests start an X
 * server in SetUp and hand its display and a temporary configuration folder to the child through
 * the environment. Keys must be pressed only after startListening has seen the child's message on
 * stderr, since a press before the registration would go unnoticed.
 */
#include "core/PlatformDefaults.h"
#include "core/hotkey/GlobalHotkey.h"
#include "core/settings/SettingsStore.h"
#include "platform/linux/desktop/LinuxUserDefaults.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11HotkeyService.h"
#include "support/CtlProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

CtlRun runCtl(const QStringList &arguments)
{
    return test::runProgram(QStringLiteral(PELORIN_CTL), arguments);
}

TEST(HotkeyCommand, DescribePrintsTheThreeForms)
{
    // The arguments take decimal and hexadecimal alike: 0x300 is 768, the sum of Carbon's command
    // (256) and shift (512) bits, hence ⇧⌘. The `json` member is itself a string holding JSON, so
    // its exact text is compared, with carbonModifiers before keyCode.
    const CtlRun json =
        runCtl({QStringLiteral("hotkey"), QStringLiteral("describe"), QStringLiteral("96"),
                QStringLiteral("0x300"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(json.out).object(),
              (QJsonObject{{QStringLiteral("displayString"), QStringLiteral("⇧⌘F5")},
                           {QStringLiteral("menuKeyEquivalent"), QString(QChar(0xF708))},
                           {QStringLiteral("json"),
                            QStringLiteral(R"({"carbonModifiers":768,"keyCode":96})")}}));

    const CtlRun text = runCtl({QStringLiteral("hotkey"), QStringLiteral("describe"),
                                QStringLiteral("48"), QStringLiteral("2048")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(text.out),
              QStringLiteral("displayString: ⌥⇥\nmenuKeyEquivalent: \"\\u0009\"\n"
                             "json: {\"carbonModifiers\":2048,\"keyCode\":48}\n"));
}

TEST(HotkeyCommand, BadArgumentsAreUsageErrors)
{
    // Beyond missing or unknown words, three cases concern values: 4294967296 is 2^32, one more
    // than 32 unsigned bits can hold; the combination lacks carbonModifiers; and a count of 0 is
    // refused rather than taken as "no limit".
    const QList<QStringList> cases{
        {QStringLiteral("hotkey")},
        {QStringLiteral("hotkey"), QStringLiteral("frobnicate")},
        {QStringLiteral("hotkey"), QStringLiteral("describe"), QStringLiteral("48")},
        {QStringLiteral("hotkey"), QStringLiteral("describe"), QStringLiteral("48"),
         QStringLiteral("x")},
        {QStringLiteral("hotkey"), QStringLiteral("describe"), QStringLiteral("4294967296"),
         QStringLiteral("0")},
        {QStringLiteral("hotkey"), QStringLiteral("listen"), QStringLiteral("--combo"),
         QStringLiteral("{\"keyCode\":48}")},
        {QStringLiteral("hotkey"), QStringLiteral("listen"), QStringLiteral("--count"),
         QStringLiteral("0")},
    };
    for (const QStringList &arguments : cases) {
        const CtlRun run = runCtl(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        // Stdout stays empty on a usage error, so a script that reads it never takes an error text
        // for a result.
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("pelorin-ctl: hotkey")) << run.err.toStdString();
    }
}

class HotkeyListenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // rely on a running server.
        if (!test::XvfbServer::isAvailable())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    }

    // Starts `pelorin-ctl hotkey listen` and waits until it has registered (or ended).
    void startListening(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PELORIN_CTL),
                      QStringList{QStringLiteral("hotkey"), QStringLiteral("listen")} + arguments);
        ASSERT_TRUE(process.waitForStarted());
        QByteArray err;
        // waitForReadyRead watches only the current read channel, so stderr has to be selected
        // before the loop. The message may come in pieces, which is why the chunks are collected.
        // The wait returns false after ten silent seconds or when the child ends, and the check
        // below then shows what was received.
        process.setReadChannel(QProcess::StandardError);
        while (!err.contains("listening for") && process.waitForReadyRead(10000))
            err += process.readAllStandardError();
        process.setReadChannel(QProcess::StandardOutput);
        ASSERT_TRUE(err.contains("listening for")) << err.toStdString();
    }

    // GoogleTest builds a new fixture object for each test, so neither grabbed keys nor stored
    // settings carry over from one test to the next.
    test::XvfbServer server;
    test::TemporaryHome home;
};

TEST_F(HotkeyListenTest, PrintsOneLinePerPressAndExitsAfterTheCount)
{
    QProcess process;
    startListening(process, {QStringLiteral("--combo"),
                             QStringLiteral(R"({"keyCode":48,"carbonModifiers":2048})"),
                             QStringLiteral("--count"), QStringLiteral("2")});
    // alt+Tab is the X name for key code 48 with modifier 2048. The second press uses up the
    // count, which is what lets the process finish.
    ASSERT_EQ(server.pressKeys({QStringLiteral("alt+Tab")}), 0);
    ASSERT_EQ(server.pressKeys({QStringLiteral("alt+Tab")}), 0);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("pressed\npressed\n"));
}

TEST_F(HotkeyListenTest, ListensForTheStoredHotkeyByDefault)
{
    {
        // The inner scope destroys the settings object before the command starts, so the two never
        // have the file open at the same time.
        LinuxUserDefaults defaults(
            QDir(home.configHome()).filePath(QStringLiteral("Pelorin/Pelorin.conf")));
        defaults.setData(SettingsStore::hotkeyKey,
                         HotkeyCombo{96, CarbonModifier::control}.toJson());
    }
    QProcess process;
    startListening(process, {QStringLiteral("--count"), QStringLiteral("1")});
    ASSERT_EQ(server.pressKeys({QStringLiteral("ctrl+F5")}), 0);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("pressed\n"));
}

TEST_F(HotkeyListenTest, ACombinationHeldElsewhereExitsWithStatusThree)
{
    // The test process itself takes the combination on the same X server, and the three objects
    // live until the test ends, so it is still held while the child tries to register it.
    X11Connection connection(server.display());
    X11HotkeyService holder(connection);
    GlobalHotkey held(holder);
    // Without --combo the stored hotkey is listened for: on first run the platform's default.
    ASSERT_TRUE(held.registerCombo(PlatformDefaults::current().hotkey, [] {}));

    // startListening is of no use here: it demands the "listening for" message, while this child
    // has to end without it.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PELORIN_CTL),
                  {QStringLiteral("hotkey"), QStringLiteral("listen")});
    ASSERT_TRUE(process.waitForFinished(10000));
    // Status 3 sets a refused registration apart from a usage error, which is 2.
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_EQ(
        QString::fromUtf8(process.readAllStandardError()).toStdString(),
        "pelorin-ctl: cannot listen for ⌃⌥Space: the combination is taken by another application "
        "or has no key on this keyboard\n");
}

} // namespace
} // namespace pelorin
