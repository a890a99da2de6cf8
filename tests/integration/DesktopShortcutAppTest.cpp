// The application's own global shortcut through a desktop's shortcut service, the whole way:
// the application object registers the stored combination, a real key opens its panel, and a
// combination recorded in Settings replaces it. KDE: KGlobalAccel inside a headless KWin 5.27,
// typed on through KWin's fake keyboard. sway: a binding Settings gives the running session,
// typed on through a virtual keyboard, runs the real `pelorin --toggle`. GNOME 43: no portal, so
// the custom shortcut Settings adds, run by gsd-media-keys in a headless GNOME Shell, typed on
// through mutter's remote desktop keyboard.
#include "app/AppDelegate.h"
#include "app/ApplicationServices.h"
#include "platform/linux/wayland/WaylandDisplayServer.h"
#include "support/HeadlessGnomeShell.h"
#include "support/HeadlessKWin.h"
#include "support/HeadlessSway.h"
#include "support/MutterKeyboard.h"
#include "support/ScopedEnvironment.h"
#include "support/UnprivilegedRerun.h"
#include "ui/SearchPanel.h"
#include "ui/SearchPanelController.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsWindow.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using State = HotkeyStatus::State;
using test::HeadlessGnomeShell;
using test::HeadlessKWin;
using test::HeadlessSway;
using test::UnprivilegedRerun;

class DesktopShortcutAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HeadlessKWin::isAvailable())
            GTEST_SKIP() << "kwin_wayland or dbus-daemon is not installed";
        ASSERT_TRUE(kwin.start()) << kwin.errorString().toStdString();
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    }

    // Presses the keys on KWin's keyboard: "ctrl+alt+space".
    void press(const QString &combination)
    {
        QProcess typing;
        typing.setProcessEnvironment(kwin.clientEnvironment());
        typing.setProcessChannelMode(QProcess::MergedChannels);
        typing.start(QStringLiteral(KWIN_FAKE_TYPE), {QStringLiteral("--combo"), combination});
        ASSERT_TRUE(typing.waitForFinished(10'000));
        ASSERT_EQ(typing.exitCode(), 0) << typing.readAll().toStdString();
    }

    HeadlessKWin kwin;
    QTemporaryDir configuration;
    QTemporaryDir instanceFolder;
    test::ScopedEnvironment environment;
};

TEST_F(DesktopShortcutAppTest, KdesShortcutOpensThePanelAndFollowsTheRecorder)
{
    ApplicationServices::Options options;
    options.instanceFolder = instanceFolder.path();
    options.displayServer = std::make_unique<WaylandDisplayServer>(
        DesktopSession{DesktopSession::DisplayServer::wayland, DesktopSession::Compositor::kwin},
        kwin.clientEnvironment(), QStringLiteral("/usr/bin/pelorin"), kwin.bus());
    ApplicationServices services(std::move(options));
    AppDelegate app(services);
    ASSERT_FALSE(app.enforceSingleInstance(SingleInstance::Command::activate));
    app.applicationDidFinishLaunching(SingleInstance::Command::activate);

    // The stored combination, Ctrl+Alt+Space, held by KDE's global shortcuts.
    GlobalHotkey &hotkey = services.hotkey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkey.status().state == State::live; }, 10'000))
        << hotkey.status().detail.toStdString();
    EXPECT_EQ(hotkey.route().name, u"KDE's global shortcuts");
    SearchPanel &panel = app.panelController().panel();
    ASSERT_FALSE(panel.isVisible());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 10'000));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 10'000));

    // Settings says who holds it; a click on the recorder and Ctrl+Alt+K record the new one.
    app.openSettings(SettingsView::generalTab);
    SettingsView &view = app.settingsWindow()->view();
    EXPECT_TRUE(view.shortcutCaption().text().contains(u"Held by KDE's global shortcuts"))
        << view.shortcutCaption().text().toStdString();
    QTest::mouseClick(&view.recorder(), Qt::LeftButton);
    QTest::keyClick(&view.recorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(services.settings().hotkey(),
              (HotkeyCombo{40, CarbonModifier::control | CarbonModifier::option}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkey.status().state == State::live; }, 10'000))
        << hotkey.status().detail.toStdString();
    app.settingsWindow()->close();

    // The old keys open nothing any more: had they, the new keys' press would close the panel.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+space")));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 10'000));
    QTest::qWait(300);
    EXPECT_TRUE(panel.isVisible());
}

TEST(DesktopShortcutAppOnSwayTest, SettingsBindsTheShortcutForTheRunningSession)
{
    if (!HeadlessSway::isAvailable() ||
        QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty())
        GTEST_SKIP() << "needs sway and wtype";
    if (UnprivilegedRerun::isNeeded())
        return UnprivilegedRerun::reportCurrentTest();
    HeadlessSway sway;
    ASSERT_TRUE(sway.start()) << sway.errorString().toStdString();
    const QProcessEnvironment session = sway.clientEnvironment();
    // A held virtual keyboard: each new one loses its first key.
    QProcess keyboard;
    keyboard.setProcessEnvironment(session);
    keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
    ASSERT_TRUE(keyboard.waitForStarted());
    QTemporaryDir configuration;
    test::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));

    // The copy that sway starts finds this one where its session's runtime folder says.
    ApplicationServices::Options options;
    options.instanceFolder = sway.runtimeDir() + QStringLiteral("/pelorin");
    options.displayServer = std::make_unique<WaylandDisplayServer>(
        DesktopSession{DesktopSession::DisplayServer::wayland, DesktopSession::Compositor::sway},
        session, QStringLiteral(PELORIN_APP));
    ApplicationServices services(std::move(options));
    AppDelegate app(services);
    ASSERT_FALSE(app.enforceSingleInstance(SingleInstance::Command::activate));
    app.applicationDidFinishLaunching(SingleInstance::Command::activate);
    GlobalHotkey &hotkey = services.hotkey();
    EXPECT_EQ(hotkey.status().state, State::needsUser);

    // Settings shows sway's line and binds it on request.
    app.openSettings(SettingsView::generalTab);
    SettingsView &view = app.settingsWindow()->view();
    EXPECT_EQ(view.configurationLine().text(),
              QStringLiteral("bindsym Ctrl+Mod1+space exec %1 --toggle").arg(PELORIN_APP));
    ASSERT_TRUE(view.bindButton().isVisibleTo(&view));
    view.bindButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkey.status().state == State::live; }, 10'000))
        << hotkey.status().detail.toStdString();
    EXPECT_FALSE(view.bindButton().isVisibleTo(&view));

    SearchPanel &panel = app.panelController().panel();
    QProcess press;
    press.setProcessEnvironment(session);
    press.start(QStringLiteral("wtype"),
                {QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-M"),
                 QStringLiteral("alt"), QStringLiteral("-k"), QStringLiteral("space"),
                 QStringLiteral("-m"), QStringLiteral("alt"), QStringLiteral("-m"),
                 QStringLiteral("ctrl")});
    ASSERT_TRUE(press.waitForFinished(10'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 10'000));
    keyboard.kill();
    keyboard.waitForFinished();
}

// GNOME's keyboard settings as gsettings shows them to the shell's daemons.
QString gnomeSetting(const HeadlessGnomeShell &shell, const QStringList &arguments)
{
    QProcess gsettings;
    gsettings.setProcessEnvironment(shell.sessionEnvironment());
    gsettings.start(QStringLiteral("gsettings"), arguments);
    gsettings.waitForFinished(10'000);
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

TEST(DesktopShortcutAppOnGnomeTest, SettingsAddsOneCustomShortcutAndResetTakesItOut)
{
    if (!HeadlessGnomeShell::isAvailable() || !HeadlessGnomeShell::hasMediaKeys() ||
        QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "needs gnome-shell, gsd-media-keys and gsettings";
    HeadlessGnomeShell shell;
    ASSERT_TRUE(shell.start()) << shell.errorString().toStdString();
    ASSERT_TRUE(shell.startMediaKeys()) << shell.errorString().toStdString();
    test::MutterKeyboard keyboard(shell.sessionBus());
    ASSERT_TRUE(keyboard.start()) << keyboard.errorString().toStdString();
    const QStringList list{QStringLiteral("get"),
                           QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
                           QStringLiteral("custom-keybindings")};
    const QString before = gnomeSetting(shell, list);
    QTemporaryDir configuration;
    test::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));

    // The copy that GNOME starts finds this one where the session's runtime folder says.
    ApplicationServices::Options options;
    options.instanceFolder = shell.runtimeDirectory() + QStringLiteral("/pelorin");
    options.displayServer = std::make_unique<WaylandDisplayServer>(
        DesktopSession{DesktopSession::DisplayServer::wayland,
                       DesktopSession::Compositor::gnomeShell},
        shell.sessionEnvironment(), QStringLiteral(PELORIN_APP), shell.sessionBus());
    ApplicationServices services(std::move(options));
    AppDelegate app(services);
    ASSERT_FALSE(app.enforceSingleInstance(SingleInstance::Command::activate));
    app.applicationDidFinishLaunching(SingleInstance::Command::activate);

    // GNOME Shell 43 has no portal: Pelorin asks before it adds its shortcut, and writes nothing.
    GlobalHotkey &hotkey = services.hotkey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkey.status().state == State::needsUser; }, 10'000))
        << hotkey.status().detail.toStdString();
    EXPECT_EQ(hotkey.route().name, u"GNOME's custom shortcuts");
    EXPECT_EQ(gnomeSetting(shell, list), before);
    app.openSettings(SettingsView::generalTab);
    SettingsView &view = app.settingsWindow()->view();
    ASSERT_TRUE(view.bindButton().isVisibleTo(&view));
    view.bindButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkey.status().state == State::live; }, 10'000))
        << hotkey.status().detail.toStdString();
    EXPECT_TRUE(view.shortcutCaption().text().contains(u"Custom Shortcuts"))
        << view.shortcutCaption().text().toStdString();
    const QString added = gnomeSetting(shell, list);
    EXPECT_NE(added, before);

    // Ctrl+Alt+Space runs the real `pelorin --toggle`, which shows this copy's panel. GNOME takes
    // a new binding some tens of milliseconds after it was written: pressed until it shows.
    SearchPanel &panel = app.panelController().panel();
    const QDeadlineTimer deadline(10'000);
    while (!panel.isVisible() && !deadline.hasExpired()) {
        ASSERT_TRUE(keyboard.pressCombination(
            {test::MutterKeyboard::controlKey, test::MutterKeyboard::altKey}, 0x20));
        (void)QTest::qWaitFor([&] { return panel.isVisible(); }, 300);
    }
    EXPECT_TRUE(panel.isVisible());

    // "Reset" takes our entry out again, the list as it was before; Pelorin asks again.
    view.resetButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkey.status().state == State::needsUser; }, 10'000));
    EXPECT_EQ(gnomeSetting(shell, list), before);
    EXPECT_TRUE(view.bindButton().isVisibleTo(&view));
}

} // namespace
} // namespace pelorin
