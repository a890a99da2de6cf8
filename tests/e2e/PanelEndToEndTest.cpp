#include "support/BridgedChromium.h"
#include "support/CtlProcess.h"
#include "support/X11PanelDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Pelorin on a real X display with openbox and tint2's tray, in front of a headful Chromium
// that runs our extension: its panel summoned by the real global hotkey (Ctrl+Alt+Space, the Linux
// default) and driven by synthesized key presses.
class PanelEndToEndTest : public ::testing::Test, protected test::X11PanelDesktop {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable() || !isAvailable())
            GTEST_SKIP() << "needs chromium and Xvfb";
        ASSERT_TRUE(start()) << errorString().toStdString();
        browser.chromium().setHeadless(false);
        QDir().mkpath(artifacts());
    }

    void TearDown() override { browser.chromium().stop(); }

    static QString artifacts() { return QStringLiteral(PELORIN_ARTIFACTS "/panel"); }

    static QString page(const QString &title)
    {
        return QStringLiteral("data:text/html;charset=utf-8,<title>") + title +
               QStringLiteral("</title>");
    }

    void startPelorin()
    {
        startApp(QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")},
                 artifacts() + QStringLiteral("/pelorin.log"));
    }

    static void shot(const QString &name)
    {
        screenshot(artifacts() + u'/' + name + QStringLiteral(".png"));
    }

    // Where the General tab has its shortcut row, the recorder and "Reset", in the window.
    static constexpr int shortcutRowY = 102;
    static constexpr int recorderX = 267;
    static constexpr int resetX = 415;

    test::BridgedChromium browser{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_EXTENSION)};
};

TEST_F(PanelEndToEndTest, TheHotkeyShowsThePanelWhichTakesTypingAndSwitchesTabs)
{
    ASSERT_TRUE(browser.start({}, true, page(QStringLiteral("Alpha window"))));
    ASSERT_TRUE(browser.waitForBridge());
    const auto opened =
        browser.bridge().openWindow(browser.firstSocket(), page(QStringLiteral("Beta window")));
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
    ASSERT_TRUE(waitUntil([] { return activeWindowName().contains(u"Beta window"); }))
        << activeWindowName().toStdString();

    startPelorin();
    ASSERT_TRUE(waitUntil([&] {
        return appLogged(QStringLiteral("registered hotkey \u2303\u2325Space"));
    })) << appOutput().toStdString();
    // The launch refresh has both windows' tabs before the panel is first shown.
    ASSERT_TRUE(waitUntil([&] { return appLogged(QStringLiteral("refresh done tabs=2")); }))
        << appOutput().toStdString();
    // Its icon went into tint2's tray.
    EXPECT_TRUE(waitUntil([] { return !trayIconWindow().isEmpty(); }));

    // Over the focused browser window, the hotkey shows the panel with the keyboard focus.
    ASSERT_TRUE(showPanelWithHotkey()) << "active: " << activeWindowName().toStdString() << "\n"
                                       << appOutput().toStdString();
    shot(QStringLiteral("panel-shown"));

    // Typing narrows the list to the Alpha tab; the Beta tab, first by focus, would win
    // otherwise. Enter switches to it and hides the panel. Every keystroke sends the list back
    // to its top: once all five have, the picture shows the typed query.
    const QString scrolledToTop = QStringLiteral("scrollTo idx=0");
    const qsizetype scrollsBefore = timesLogged(scrolledToTop);
    xdotool({"type", "--delay", "40", "alpha"});
    EXPECT_TRUE(waitUntil([&] { return timesLogged(scrolledToTop) >= scrollsBefore + 5; }))
        << appOutput().toStdString();
    shot(QStringLiteral("panel-typed"));
    xdotool({"key", "Return"});
    // The Alpha tab's window is the active one.
    EXPECT_TRUE(waitUntil([] { return activeWindowName().contains(u"Alpha window"); }))
        << activeWindowName().toStdString();
    EXPECT_FALSE(panelIsVisible());
    shot(QStringLiteral("tab-activated"));

    // Another window taking the focus hides the panel; the hotkey toggles it.
    ASSERT_TRUE(showPanelWithHotkey()) << appOutput().toStdString();
    const QString browserWindow =
        QString::fromUtf8(test::runProgram(QStringLiteral("xdotool"),
                                           {"search", "--onlyvisible", "--name", "Alpha window"})
                              .out.split('\n')
                              .first());
    xdotool({"windowactivate", browserWindow});
    EXPECT_TRUE(waitUntil([] { return !panelIsVisible(); }))
        << "browser window " << browserWindow.toStdString() << ", active "
        << activeWindowName().toStdString();
    ASSERT_TRUE(showPanelWithHotkey()) << appOutput().toStdString();
    xdotool({"key", "ctrl+alt+space"});
    EXPECT_TRUE(waitUntil([] { return !panelIsVisible(); }));
    // Right after the hotkey hid it, the hotkey shows it again with the keyboard.
    ASSERT_TRUE(showPanelWithHotkey()) << "active: " << activeWindowName().toStdString() << "\n"
                                       << appOutput().toStdString();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !panelIsVisible(); }));

    // A second copy hands over to the first and quits; the first shows its panel.
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")});
    ASSERT_TRUE(second.waitForFinished(10'000));
    EXPECT_EQ(second.exitCode(), 0);
    const QString secondOutput = QString::fromUtf8(second.readAll());
    EXPECT_TRUE(secondOutput.contains(
        QStringLiteral("another instance is already running (pid=%1)").arg(app().processId())))
        << secondOutput.toStdString();
    EXPECT_TRUE(waitUntil([] { return panelIsVisible(); }));
    // `--toggle`, the command a Wayland desktop's own shortcut runs, hides and shows it.
    const auto toggle = [] {
        QProcess command;
        command.start(QStringLiteral(PELORIN_APP), {QStringLiteral("--toggle")});
        return command.waitForFinished(10'000) && command.exitCode() == 0;
    };
    ASSERT_TRUE(toggle());
    EXPECT_TRUE(waitUntil([] { return !panelIsVisible(); }));
    ASSERT_TRUE(toggle());
    EXPECT_TRUE(waitUntil([] { return panelIsVisible(); }));

    // The session ending quits it in order.
    app().terminate();
    ASSERT_TRUE(app().waitForFinished(10'000));
    // Left to the signal's default, it would have died of it.
    EXPECT_EQ(app().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app().exitCode(), 0);
}

// A combination another program holds is reported and the tray still opens the panel; the
// settings window reached from the tray menu records a new combination, which moves the global
// hotkey to it at once, and "Reset" brings the default back.
TEST_F(PanelEndToEndTest, TheRecorderMovesTheHotkeyAndATakenCombinationIsReported)
{
    // Another program holds Ctrl+Alt+Space before pelorin starts.
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral(PELORIN_CTL), {"hotkey", "listen"});
    ASSERT_TRUE(holder.waitForReadyRead(10'000));
    ASSERT_TRUE(holder.readAll().contains("listening for"));

    startPelorin();
    ASSERT_TRUE(waitUntil([&] {
        return appLogged(QStringLiteral("FAILED to register hotkey \u2303\u2325Space"));
    })) << appOutput().toStdString();

    // A click on the tray icon shows the panel.
    QString trayIcon;
    ASSERT_TRUE(waitUntil([&] {
        trayIcon = trayIconWindow();
        return !trayIcon.isEmpty();
    }));
    xdotool({"mousemove", "--window", trayIcon, "11", "11", "click", "1"});
    EXPECT_TRUE(waitUntil([] { return panelIsVisible(); })) << appOutput().toStdString();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !panelIsVisible(); }));
    holder.kill();
    holder.waitForFinished();

    // The tray menu, by keyboard once it is open: the first item is "Search Tabs", the next
    // "Settings…". The menu maps and takes the keyboard in one go.
    const QStringList windowsBeforeMenu = visibleWindows(QStringLiteral("pelorin"));
    xdotool({"mousemove", "--window", trayIcon, "11", "11", "click", "3"});
    ASSERT_TRUE(waitUntil([&] {
        const QStringList windows = visibleWindows(QStringLiteral("pelorin"));
        return std::any_of(windows.cbegin(), windows.cend(), [&](const QString &window) {
            return !windowsBeforeMenu.contains(window);
        });
    })) << "no menu window";
    xdotool({"key", "Down", "Down", "Return"});
    QString settings;
    ASSERT_TRUE(waitUntil([&] {
        settings = windowOfSize(QStringLiteral("^Pelorin — Settings$"), QSize(520, 380));
        return !settings.isEmpty();
    })) << appOutput().toStdString();
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == settings; }))
        << "active: " << activeWindowName().toStdString();

    // Click the recorder, press the new combination: it is registered at once and stored.
    const auto clickInSettings = [&](int x, int y) {
        xdotool({"mousemove", "--window", settings, QString::number(x), QString::number(y), "click",
                 "1"});
    };
    clickInSettings(recorderX, shortcutRowY);
    ASSERT_TRUE(waitUntil([&] { return appLogged(QStringLiteral("hotkey suspended")); }))
        << appOutput().toStdString();
    xdotool({"key", "ctrl+shift+k"});
    ASSERT_TRUE(waitUntil([&] {
        return appLogged(QStringLiteral("registered hotkey \u2303\u21e7K"));
    })) << appOutput().toStdString();
    shot(QStringLiteral("settings-recorded"));
    // The settings file holds it once the store has written it out (it gathers writes briefly).
    QByteArray storedSettings;
    EXPECT_TRUE(waitUntil([&] {
        QFile stored(settingsFile());
        storedSettings = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
        return storedSettings.contains("keyCode\\\":40");
    })) << storedSettings.toStdString();

    // The old combination is free again: another program takes it and gets its press, which
    // pelorin therefore never sees. The new one opens the panel.
    QProcess taker;
    taker.setProcessChannelMode(QProcess::MergedChannels);
    taker.start(QStringLiteral(PELORIN_CTL),
                {"hotkey", "listen", "--count", "1", "--combo",
                 R"({"keyCode": 49, "carbonModifiers": 6144})"}); // Ctrl+Alt+Space
    QByteArray takerOutput;
    const auto takerSaid = [&](const QByteArray &text) {
        return waitUntil([&] {
                   taker.waitForReadyRead(50);
                   takerOutput += taker.readAll();
                   return takerOutput.contains(text) || taker.state() == QProcess::NotRunning;
               }) &&
               takerOutput.contains(text);
    };
    ASSERT_TRUE(takerSaid("listening for")) << takerOutput.toStdString();
    xdotool({"key", "ctrl+alt+space"});
    EXPECT_TRUE(takerSaid("pressed")) << takerOutput.toStdString();
    taker.kill();
    taker.waitForFinished();
    EXPECT_FALSE(panelIsVisible());
    xdotool({"key", "ctrl+shift+k"});
    EXPECT_TRUE(waitUntil([] { return panelIsVisible(); }));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !panelIsVisible(); }));

    // "Reset" brings Ctrl+Alt+Space back, free now.
    clickInSettings(resetX, shortcutRowY);
    EXPECT_TRUE(waitUntil([&] {
        return appLogged(QStringLiteral("registered hotkey \u2303\u2325Space"));
    })) << appOutput().toStdString();
    xdotool({"key", "ctrl+alt+space"});
    EXPECT_TRUE(waitUntil([] { return panelIsVisible(); }));
}

} // namespace
} // namespace pelorin
