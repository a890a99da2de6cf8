#include "platform/linux/bridge/BridgeTabActivator.h"
#include "support/BridgeListing.h"
#include "support/BridgedChromium.h"
#include "support/BridgedSockets.h"
#include "support/DevToolsClient.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

class ExtensionBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable())
            GTEST_SKIP() << "Debian's chromium is not installed";
    }

    test::BridgedChromium browser{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_EXTENSION)};
};

QList<BridgeWindow> windowsOf(const BrowserBridge &bridge)
{
    const auto result = bridge.windows();
    if (const auto *error = std::get_if<BridgeError>(&result)) {
        ADD_FAILURE() << error->message.toStdString();
        return {};
    }
    return std::get<QList<BridgeWindow>>(result);
}

const BridgeWindow *findWindow(const QList<BridgeWindow> &windows, qint64 id)
{
    for (const BridgeWindow &window : windows) {
        if (window.id == id)
            return &window;
    }
    return nullptr;
}

// Asks for the listing again until `wanted` holds for it, for at most 15 s.
template <typename Predicate> bool eventuallyListed(const BrowserBridge &bridge, Predicate wanted)
{
    const QDeadlineTimer deadline(15'000);
    while (!wanted(windowsOf(bridge))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

TEST_F(ExtensionBridgeTest, ListsWindowsAndTabsAndActivatesATab)
{
    ASSERT_TRUE(browser.start()) << browser.chromium().errorString().toStdString();
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    const QString socket = browser.firstSocket();

    const auto opened = bridge.openWindow(socket, QStringLiteral("about:blank#first"));
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
    const qint64 windowId = std::get<BrowserBridge::Opened>(opened).windowId;
    QList<qint64> tabIds{std::get<BrowserBridge::Opened>(opened).tabId};
    for (const char *fragment : {"#second", "#third"}) {
        const auto tab = bridge.openTab(
            socket, windowId, QStringLiteral("about:blank") + QLatin1StringView(fragment));
        ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(tab));
        tabIds << std::get<BrowserBridge::Opened>(tab).tabId;
    }

    const QList<BridgeWindow> windows = windowsOf(bridge);
    const BridgeWindow *window = findWindow(windows, windowId);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tabs.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window->tabs[i].id, tabIds[i]) << "tab-strip order";
    EXPECT_EQ(window->tabs[1].url, QStringLiteral("about:blank#second"));
    EXPECT_EQ(window->activeTabIndex, 1);

    ASSERT_FALSE(bridge.activateTab(socket, windowId, tabIds[2]).has_value());
    EXPECT_EQ(findWindow(windowsOf(bridge), windowId)->activeTabIndex, 3);

    // A tab closed in the meantime is refused by the browser with its own message.
    test::DevToolsClient devTools;
    ASSERT_TRUE(devTools.connectTo(browser.chromium().devToolsPort(),
                                   browser.chromium().devToolsBrowserPath()));
    ASSERT_TRUE(devTools.closePage(QStringLiteral("about:blank#second")));
    ASSERT_TRUE(eventuallyListed(bridge, [&](const QList<BridgeWindow> &windows) {
        const BridgeWindow *found = findWindow(windows, windowId);
        return found && found->tabs.size() == 2;
    }));
    const auto error = bridge.activateTab(socket, windowId, tabIds[1]);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, BridgeError::Kind::refusedByBrowser);
    EXPECT_TRUE(error->message.contains(QString::number(tabIds[1])))
        << error->message.toStdString();
}

bool hasTabTitled(const QList<BridgeWindow> &windows, QStringView title)
{
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs) {
            if (tab.title == title)
                return true;
        }
    }
    return false;
}

// The extension keeps its last listing while nothing changes: what happens in the browser itself
// must still reach the next listing.
TEST_F(ExtensionBridgeTest, ChangesMadeInTheBrowserReachTheNextListing)
{
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    const QString title = QStringLiteral("Opened elsewhere");
    ASSERT_FALSE(hasTabTitled(windowsOf(bridge), title));

    test::DevToolsClient devTools;
    ASSERT_TRUE(devTools.connectTo(browser.chromium().devToolsPort(),
                                   browser.chromium().devToolsBrowserPath()));
    const auto created = devTools.call(QStringLiteral("Target.createTarget"),
                                       {{"url", "data:text/html,<title>" + title + "</title>"}});
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(eventuallyListed(bridge, [&](const QList<BridgeWindow> &windows) {
        return hasTabTitled(windows, title);
    })) << "a tab opened, then its title once loaded";

    ASSERT_TRUE(devTools.call(QStringLiteral("Target.closeTarget"),
                              {{"targetId", created->value("targetId")}}));
    EXPECT_TRUE(eventuallyListed(bridge, [&](const QList<BridgeWindow> &windows) {
        return !hasTabTitled(windows, title);
    })) << "a tab closed";
}

const BridgeTab *findTabTitled(const QList<BridgeWindow> &windows, QStringView title)
{
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs) {
            if (tab.title == title)
                return &tab;
        }
    }
    return nullptr;
}

// A page's address can take megabytes (data: URLs) and its title thousands of characters; the
// extension shortens both and says so, so that a listing grows with its tabs alone, not with what
// pages put in them.
TEST_F(ExtensionBridgeTest, LongTitlesAndAddressesAreListedShortenedAndMarked)
{
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    test::DevToolsClient devTools;
    ASSERT_TRUE(devTools.connectTo(browser.chromium().devToolsPort(),
                                   browser.chromium().devToolsBrowserPath()));
    const QString title = QStringLiteral("Huge") + QString(3'000, u'y');
    const QString url = QStringLiteral("data:text/html,<title>") + title +
                        QStringLiteral("</title><!--") + QString(200 * 1024, u'x') +
                        QStringLiteral("-->");
    ASSERT_TRUE(devTools.call(QStringLiteral("Target.createTarget"), {{"url", url}}).has_value());
    const auto findHuge = [](const QList<BridgeWindow> &windows) -> const BridgeTab * {
        for (const BridgeWindow &window : windows) {
            for (const BridgeTab &tab : window.tabs) {
                if (tab.title.startsWith(u"Huge"))
                    return &tab;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(eventuallyListed(
        bridge, [&](const QList<BridgeWindow> &windows) { return findHuge(windows) != nullptr; }));

    const QList<BridgeWindow> windows = windowsOf(bridge);
    const BridgeTab *huge = findHuge(windows);
    ASSERT_NE(huge, nullptr);
    EXPECT_TRUE(huge->truncated);
    EXPECT_EQ(huge->title.size(), 1024);
    EXPECT_TRUE(title.startsWith(huge->title));
    EXPECT_EQ(huge->url.size(), 2048);
    EXPECT_TRUE(url.startsWith(huge->url));
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs)
            EXPECT_EQ(tab.truncated, &tab == huge) << tab.url.left(80).toStdString();
    }
}

// Activating a tab is one request on one connection: the tab becomes its window's active tab, and
// the answer names the window, its title and the browser's process for the desktop to raise it.
TEST_F(ExtensionBridgeTest, ActivationIsOneRequestThatNamesTheWindow)
{
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    test::DevToolsClient devTools;
    ASSERT_TRUE(devTools.connectTo(browser.chromium().devToolsPort(),
                                   browser.chromium().devToolsBrowserPath()));
    ASSERT_TRUE(devTools
                    .call(QStringLiteral("Target.createTarget"),
                          {{"url", "data:text/html,<title>Second</title>"}})
                    .has_value());
    ASSERT_TRUE(eventuallyListed(bridge, [](const QList<BridgeWindow> &windows) {
        return findTabTitled(windows, u"Second") != nullptr;
    }));
    const QList<BridgeWindow> windows = windowsOf(bridge);
    ASSERT_EQ(windows.size(), 1);
    const BridgeWindow &window = windows.first();
    ASSERT_EQ(window.tabs.size(), 2);
    const qsizetype background = window.activeTabIndex == 1 ? 2 : 1;
    const BridgeTab &target = window.tabs[background - 1];
    Tab tab;
    tab.browser = BrowserKind::chromium;
    tab.windowID = window.qualifiedID().text();
    tab.tabID = QString::number(target.id);

    const QString socket = browser.firstSocket();
    const QJsonObject before = test::ping(socket);
    const ActivatedWindow activated = BridgeTabActivator().activateNow(tab);
    const QJsonObject after = test::ping(socket);

    EXPECT_EQ(activated,
              (ActivatedWindow{tab.windowID, target.title, browser.chromium().processId()}));
    EXPECT_EQ(windowsOf(bridge).first().activeTabIndex, background);
    EXPECT_EQ(after.value("connectionsAccepted").toDouble() -
                  before.value("connectionsAccepted").toDouble(),
              2)
        << "the activation's and the second ping's";
    EXPECT_EQ(after.value("requestsForwarded").toDouble() -
                  before.value("requestsForwarded").toDouble(),
              1);
}

using test::findTab;
using test::tabIdsOf;

// Every tab says when it was last used: activating A, then B in another window, makes B the most
// recent and A the next, before every other tab. A pinned and a muted tab say so; no other tab
// is in either state, and none plays sound.
TEST_F(ExtensionBridgeTest, TabsReportTheirStatesAndWhenTheyWereLastUsed)
{
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    const QString socket = browser.firstSocket();
    const auto opened = [](const std::variant<BrowserBridge::Opened, BridgeError> &result) {
        EXPECT_TRUE(std::holds_alternative<BrowserBridge::Opened>(result));
        return std::holds_alternative<BrowserBridge::Opened>(result)
                   ? std::get<BrowserBridge::Opened>(result)
                   : BrowserBridge::Opened{};
    };
    const BrowserBridge::Opened first = opened(bridge.openWindow(socket, "about:blank#first"));
    const qint64 a = opened(bridge.openTab(socket, first.windowId, "about:blank#a")).tabId;
    const qint64 pinned =
        opened(bridge.openTab(socket, first.windowId, "about:blank#pinned", {true, false})).tabId;
    const qint64 muted =
        opened(bridge.openTab(socket, first.windowId, "about:blank#muted", {false, true})).tabId;
    const BrowserBridge::Opened second = opened(bridge.openWindow(socket, "about:blank#second"));
    const qint64 b = opened(bridge.openTab(socket, second.windowId, "about:blank#b")).tabId;

    const qint64 hostPid = windowsOf(bridge).first().hostPid;
    for (const qint64 tab : {a, b}) {
        const auto activated = bridge.activate(hostPid, tab);
        ASSERT_TRUE(std::holds_alternative<BridgeActivation>(activated))
            << std::get<BridgeError>(activated).message.toStdString();
    }

    const QList<BridgeWindow> windows = windowsOf(bridge);
    qsizetype listed = 0;
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs) {
            ++listed;
            ASSERT_TRUE(tab.lastAccessed.has_value()) << tab.url.toStdString();
            EXPECT_EQ(tab.pinned, tab.id == pinned) << tab.url.toStdString();
            EXPECT_EQ(tab.muted, tab.id == muted) << tab.url.toStdString();
            EXPECT_FALSE(tab.audible) << tab.url.toStdString();
            if (tab.id == a || tab.id == b)
                continue;
            EXPECT_LT(*tab.lastAccessed, *findTab(windows, a)->lastAccessed)
                << tab.url.toStdString();
        }
    }
    EXPECT_EQ(listed, 7) << "the start page's window, and the two opened here";
    EXPECT_LT(*findTab(windows, a)->lastAccessed, *findTab(windows, b)->lastAccessed);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(*findTab(windows, b)->lastAccessed, now);
    EXPECT_GT(*findTab(windows, b)->lastAccessed, now - 60'000);
}

// A close removes exactly the tab asked for, and the very next listing lacks it: the extension
// keeps no listing from before, nor does the host share one. A tab already closed is closed.
TEST_F(ExtensionBridgeTest, CloseRemovesExactlyTheTabAskedFor)
{
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    const QString socket = browser.firstSocket();
    const auto window = bridge.openWindow(socket, QStringLiteral("about:blank#w0"));
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(window));
    const qint64 windowId = std::get<BrowserBridge::Opened>(window).windowId;
    QList<qint64> tabIds{std::get<BrowserBridge::Opened>(window).tabId};
    for (int i = 1; i <= 4; ++i) {
        const auto tab = bridge.openTab(socket, windowId, QStringLiteral("about:blank#w%1").arg(i));
        ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(tab));
        tabIds << std::get<BrowserBridge::Opened>(tab).tabId;
    }
    QList<qint64> open = tabIdsOf(windowsOf(bridge)); // the start page's tab too
    const qint64 hostPid = windowsOf(bridge).first().hostPid;

    // Three in a row, each listed at once after; the active tab among them.
    for (const qint64 tabId : {tabIds[2], tabIds[0], tabIds[4]}) {
        const auto closed = bridge.close(hostPid, tabId);
        ASSERT_TRUE(std::holds_alternative<BridgeClosed>(closed))
            << std::get<BridgeError>(closed).message.toStdString();
        EXPECT_EQ(std::get<BridgeClosed>(closed), BridgeClosed::closed);
        open.removeOne(tabId);
        EXPECT_EQ(tabIdsOf(windowsOf(bridge)), open) << "after closing " << tabId;
    }

    const auto again = bridge.close(hostPid, tabIds[2]);
    ASSERT_TRUE(std::holds_alternative<BridgeClosed>(again));
    EXPECT_EQ(std::get<BridgeClosed>(again), BridgeClosed::alreadyGone);
    const auto gone = bridge.close(hostPid + 1'000'000, tabIds[1]);
    ASSERT_TRUE(std::holds_alternative<BridgeError>(gone));
    EXPECT_EQ(std::get<BridgeError>(gone).kind, BridgeError::Kind::gone) << "no such host";
    EXPECT_EQ(tabIdsOf(windowsOf(bridge)), open);
}

TEST_F(ExtensionBridgeTest, WithoutTheExtensionThereIsNoBridge)
{
    ASSERT_TRUE(browser.start({}, false));
    const auto result = browser.bridge().windows();
    ASSERT_TRUE(std::holds_alternative<BridgeError>(result));
    EXPECT_EQ(std::get<BridgeError>(result).kind, BridgeError::Kind::notConnected);
}

TEST_F(ExtensionBridgeTest, ABrowserThatDiesMidRequestFailsWithoutHanging)
{
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.waitForBridge());
    const BrowserBridge bridge = browser.bridge();
    auto pending = QtConcurrent::run([&] { return bridge.windows(); });
    ::kill(pid_t(browser.chromium().processId()), SIGKILL);
    const auto result = pending.result(); // an answer or an error, but never a hang
    browser.chromium().stop();
    const auto after = bridge.windows();
    ASSERT_TRUE(std::holds_alternative<BridgeError>(after));
    EXPECT_EQ(std::get<BridgeError>(after).kind, BridgeError::Kind::notConnected);
    (void)result;
}

} // namespace
} // namespace pelorin
