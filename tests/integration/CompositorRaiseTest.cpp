// A browser's windows raised through real compositors: sway and KWin, each started headless for
// the test, with the windows of one real Wayland client process.
#include "platform/linux/wayland/KWinWindowRaise.h"
#include "platform/linux/wayland/SwayWindowRaise.h"
#include "support/HeadlessKWin.h"
#include "support/HeadlessSway.h"
#include "support/TestWindows.h"
#include "support/UnprivilegedRerun.h"
#include "unit/platform/wayland/CompositorRaiseResultPrinter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>

namespace pelorin {
namespace {

using test::HeadlessKWin;
using test::HeadlessSway;
using test::TestWindows;
using test::UnprivilegedRerun;

const QString alpha = QStringLiteral("Alpha — Browser");
const QString beta = QStringLiteral("Beta — Browser");
// A tab title a page chose to mean something to sway's commands, to scripts and to shells.
const QString hostileTab =
    QStringLiteral("\"] kill; [title=\".*\"] focus; '); workspace.activeClient = null; (' $(x) \\");
const QString hostile = hostileTab + QStringLiteral(" — Browser");

// Two programs that name themselves as Flatpak apps do (Qt sends the name as the Wayland app id).
const QString sandboxedApp = QStringLiteral("org.example.Browser");
const QString otherApp = QStringLiteral("org.example.Other");

ActivatedWindow tab(const QString &title, qint64 pid)
{
    return ActivatedWindow{std::nullopt, title, pid};
}

// As the native host in a sandbox names the browser; the process number, were there one, would
// be the sandbox's.
ActivatedWindow sandboxedTab(const QString &title, const QString &appID,
                             std::optional<qint64> pid = std::nullopt)
{
    return ActivatedWindow{std::nullopt, title, pid, appID};
}

// Waits on the main thread, its events running, for the end of one request.
template <typename Raise>
std::optional<CompositorRaiseResult> raiseAndWait(Raise &raise, const ActivatedWindow &window)
{
    auto result = std::make_shared<std::atomic<int>>(-1);
    raise.setFinishedHandler([result](CompositorRaiseResult r) { *result = int(r); });
    if (!raise.raise(window))
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return *result >= 0; }, 10000))
        return std::nullopt;
    return CompositorRaiseResult(result->load());
}

std::optional<qint64> swayViewTitled(const HeadlessSway &sway, qint64 pid, const QString &title)
{
    for (const CompositorWindow &view : SwayWindowRaise::viewsOf(sway.tree())) {
        if (view.processID == pid && view.title == title)
            return qint64(view.id);
    }
    return std::nullopt;
}

TEST(SwayCompositorTest, FocusesTheBrowsersWindowWithTheTabsTitle)
{
    if (!HeadlessSway::isAvailable())
        GTEST_SKIP() << "sway is not installed";
    if (UnprivilegedRerun::isNeeded())
        return UnprivilegedRerun::reportCurrentTest();
    HeadlessSway sway;
    ASSERT_TRUE(sway.start()) << sway.errorString().toStdString();
    TestWindows windows(sway.clientEnvironment(), {alpha, beta, hostile});
    ASSERT_TRUE(windows.isRunning());
    const qint64 pid = windows.processID();
    std::optional<qint64> alphaId, betaId, hostileId;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alphaId = swayViewTitled(sway, pid, alpha);
            betaId = swayViewTitled(sway, pid, beta);
            hostileId = swayViewTitled(sway, pid, hostile);
            return alphaId && betaId && hostileId;
        },
        15000))
        << windows.output().toStdString();
    ASSERT_TRUE(sway.command("[con_id=" + QByteArray::number(*betaId) + "] focus"));
    ASSERT_EQ(sway.focusedId(), betaId);

    SwayWindowRaise raise(sway.socketPath());
    EXPECT_EQ(raiseAndWait(raise, tab(QStringLiteral("Alpha"), pid)),
              CompositorRaiseResult::raised);
    EXPECT_EQ(sway.focusedId(), alphaId);
    EXPECT_EQ(raiseAndWait(raise, tab(hostileTab, pid)), CompositorRaiseResult::raised);
    EXPECT_EQ(sway.focusedId(), hostileId);
    // The windows are all there, as they were: the title ran no command of its own.
    EXPECT_EQ(swayViewTitled(sway, pid, beta), betaId);
    EXPECT_EQ(raiseAndWait(raise, tab(QStringLiteral("Gamma"), pid)),
              CompositorRaiseResult::noWindow);
    EXPECT_EQ(sway.focusedId(), hostileId);
}

std::optional<CompositorWindow> swayView(const HeadlessSway &sway, qint64 pid, const QString &title)
{
    for (const CompositorWindow &view : SwayWindowRaise::viewsOf(sway.tree())) {
        if (view.processID == pid && view.title == title)
            return view;
    }
    return std::nullopt;
}

// A browser from Flathub: its windows are found by the app id sway reports for them, not by a
// process; another program's windows with the very titles are not its.
TEST(SwayCompositorTest, FocusesTheSandboxedBrowsersWindowByItsAppId)
{
    if (!HeadlessSway::isAvailable())
        GTEST_SKIP() << "sway is not installed";
    if (UnprivilegedRerun::isNeeded())
        return UnprivilegedRerun::reportCurrentTest();
    HeadlessSway sway;
    ASSERT_TRUE(sway.start()) << sway.errorString().toStdString();
    TestWindows browser(sway.clientEnvironment(), {alpha, beta}, sandboxedApp);
    TestWindows other(sway.clientEnvironment(), {alpha, beta}, otherApp);
    ASSERT_TRUE(browser.isRunning() && other.isRunning());
    std::optional<CompositorWindow> browserAlpha, browserBeta, otherAlpha, otherBeta;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            browserAlpha = swayView(sway, browser.processID(), alpha);
            browserBeta = swayView(sway, browser.processID(), beta);
            otherAlpha = swayView(sway, other.processID(), alpha);
            otherBeta = swayView(sway, other.processID(), beta);
            return browserAlpha && browserBeta && otherAlpha && otherBeta;
        },
        15000))
        << browser.output().toStdString() << other.output().toStdString();
    // What sway tells of a Wayland view: the app id the program sent.
    EXPECT_EQ(browserAlpha->appIDs, QStringList{sandboxedApp});
    EXPECT_EQ(otherBeta->appIDs, QStringList{otherApp});
    ASSERT_TRUE(sway.command("[con_id=" + QByteArray::number(otherBeta->id) + "] focus"));

    SwayWindowRaise raise(sway.socketPath());
    // The other program's process number, as a sandbox's might happen to be, does not count.
    EXPECT_EQ(
        raiseAndWait(raise, sandboxedTab(QStringLiteral("Alpha"), sandboxedApp, other.processID())),
        CompositorRaiseResult::raised);
    EXPECT_EQ(sway.focusedId(), qint64(browserAlpha->id));
    EXPECT_EQ(raiseAndWait(raise, sandboxedTab(QStringLiteral("Beta"), sandboxedApp)),
              CompositorRaiseResult::raised);
    EXPECT_EQ(sway.focusedId(), qint64(browserBeta->id));
    // Two windows of the app and no title that tells them apart, or no such app: no guess.
    EXPECT_EQ(raiseAndWait(raise, sandboxedTab(QString(), sandboxedApp)),
              CompositorRaiseResult::noWindow);
    EXPECT_EQ(raiseAndWait(raise, sandboxedTab(QStringLiteral("Alpha"),
                                               QStringLiteral("org.example.Missing"))),
              CompositorRaiseResult::noWindow);
    EXPECT_EQ(sway.focusedId(), qint64(browserBeta->id));
}

QString jsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

TEST(KWinCompositorTest, ActivatesTheBrowsersWindowWithTheTabsTitle)
{
    if (!HeadlessKWin::isAvailable())
        GTEST_SKIP() << "kwin_wayland or dbus-daemon is not installed";
    HeadlessKWin kwin;
    ASSERT_TRUE(kwin.start()) << kwin.errorString().toStdString();
    TestWindows windows(kwin.clientEnvironment(), {alpha, beta, hostile});
    ASSERT_TRUE(windows.isRunning());
    const qint64 pid = windows.processID();
    const QString ofProcess = QStringLiteral("workspace.clientList().filter(function (c) { "
                                             "return c.pid === %1; }).length")
                                  .arg(pid);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return kwin.evaluate(ofProcess) == QStringLiteral("3"); }, 15000))
        << windows.output().toStdString();
    const QString active =
        QStringLiteral("workspace.activeClient && workspace.activeClient.caption");
    const QString activateBeta =
        QStringLiteral("workspace.clientList().filter(function (c) { return c.caption === %1; })"
                       ".map(function (c) { workspace.activeClient = c; return c.caption; })[0]")
            .arg(jsString(beta));
    ASSERT_EQ(kwin.evaluate(activateBeta), jsString(beta));
    ASSERT_EQ(kwin.evaluate(active), jsString(beta));

    KWinWindowRaise raise(kwin.bus(), kwin.runtimeDir());
    EXPECT_EQ(raiseAndWait(raise, tab(QStringLiteral("Alpha"), pid)),
              CompositorRaiseResult::raised);
    EXPECT_EQ(kwin.evaluate(active), jsString(alpha));
    EXPECT_EQ(raiseAndWait(raise, tab(hostileTab, pid)), CompositorRaiseResult::raised);
    EXPECT_EQ(kwin.evaluate(active), jsString(hostile));
    // Neither a window nor another process's window with the title: the active one stays.
    EXPECT_EQ(raiseAndWait(raise, tab(QStringLiteral("Gamma"), pid)),
              CompositorRaiseResult::raised);
    EXPECT_EQ(raiseAndWait(raise, tab(QStringLiteral("Beta"), pid + 1)),
              CompositorRaiseResult::raised);
    EXPECT_EQ(kwin.evaluate(active), jsString(hostile));
    EXPECT_EQ(kwin.evaluate(ofProcess), QStringLiteral("3"));
    // Each script went with its request.
    EXPECT_TRUE(QDir(kwin.runtimeDir())
                    .entryList({QStringLiteral("pelorin-kwin-*")}, QDir::Files)
                    .isEmpty());
}

} // namespace
} // namespace pelorin

namespace pelorin {
namespace {

// The same on KWin, whose script matches the app id against each window's desktop file name and
// class.
TEST(KWinCompositorTest, ActivatesTheSandboxedBrowsersWindowByItsAppId)
{
    if (!HeadlessKWin::isAvailable())
        GTEST_SKIP() << "kwin_wayland or dbus-daemon is not installed";
    HeadlessKWin kwin;
    ASSERT_TRUE(kwin.start()) << kwin.errorString().toStdString();
    TestWindows browser(kwin.clientEnvironment(), {alpha, beta}, sandboxedApp);
    TestWindows other(kwin.clientEnvironment(), {alpha, beta}, otherApp);
    ASSERT_TRUE(browser.isRunning() && other.isRunning());
    const QString all = QStringLiteral("workspace.clientList().filter(function (c) { "
                                       "return c.pid === %1 || c.pid === %2; }).length")
                            .arg(browser.processID())
                            .arg(other.processID());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kwin.evaluate(all) == QStringLiteral("4"); }, 15000))
        << browser.output().toStdString() << other.output().toStdString();
    // What KWin tells of a Wayland window of the app: its desktop file name and class.
    const QString names =
        QStringLiteral("workspace.clientList().filter(function (c) { return c.pid === %1; })"
                       ".map(function (c) { return [String(c.desktopFileName), "
                       "String(c.resourceClass)]; })[0]")
            .arg(browser.processID());
    const std::optional<QString> reported = kwin.evaluate(names);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(reported->contains(jsString(sandboxedApp))) << reported->toStdString();

    const auto activeIs = [&](const QString &title, qint64 pid) {
        return kwin.evaluate(QStringLiteral("workspace.activeClient !== null && "
                                            "workspace.activeClient.pid === %1 && "
                                            "workspace.activeClient.caption === %2")
                                 .arg(pid)
                                 .arg(jsString(title))) == QStringLiteral("true");
    };
    const QString activateOthersBeta =
        QStringLiteral("workspace.clientList().filter(function (c) { return c.pid === %1 && "
                       "c.caption === %2; }).map(function (c) { workspace.activeClient = c; "
                       "return 1; }).length")
            .arg(other.processID())
            .arg(jsString(beta));
    ASSERT_EQ(kwin.evaluate(activateOthersBeta), QStringLiteral("1"));
    ASSERT_TRUE(activeIs(beta, other.processID()));

    KWinWindowRaise raise(kwin.bus(), kwin.runtimeDir());
    EXPECT_EQ(
        raiseAndWait(raise, sandboxedTab(QStringLiteral("Alpha"), sandboxedApp, other.processID())),
        CompositorRaiseResult::raised);
    EXPECT_TRUE(activeIs(alpha, browser.processID()));
    EXPECT_EQ(raiseAndWait(raise, sandboxedTab(QStringLiteral("Beta"), sandboxedApp)),
              CompositorRaiseResult::raised);
    EXPECT_TRUE(activeIs(beta, browser.processID()));
    // No title that tells the app's two windows apart, or no such app: the active one stays.
    EXPECT_EQ(raiseAndWait(raise, sandboxedTab(QString(), sandboxedApp)),
              CompositorRaiseResult::raised);
    EXPECT_EQ(raiseAndWait(raise, sandboxedTab(QStringLiteral("Alpha"),
                                               QStringLiteral("org.example.Missing"))),
              CompositorRaiseResult::raised);
    EXPECT_TRUE(activeIs(beta, browser.processID()));
}

} // namespace
} // namespace pelorin
