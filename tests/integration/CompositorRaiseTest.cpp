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

ActivatedWindow tab(const QString &title, qint64 pid)
{
    return ActivatedWindow{std::nullopt, title, pid};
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
    if (UnprivilegedRerun::isNeeded()) {
        const UnprivilegedRerun rerun = UnprivilegedRerun::ofCurrentTest();
        if (rerun.skipped)
            GTEST_SKIP() << rerun.output.toStdString();
        EXPECT_TRUE(rerun.passed) << rerun.output.toStdString();
        return;
    }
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
