#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabProviderFactory.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/bridge/BridgeScriptableApplication.h"
#include "support/BridgedChromium.h"
#include "support/CtlProcess.h"
#include "support/DevToolsClient.h"
#include "support/ExpectedTabs.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

CtlRun ctl(const QStringList &arguments)
{
    return test::runProgram(QStringLiteral(PELORIN_CTL), arguments);
}

class TabsPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable())
            GTEST_SKIP() << "Debian's chromium is not installed";
    }

    void startWithBridge(const QStringList &extraArguments = {})
    {
        ASSERT_TRUE(browser.start(extraArguments))
            << browser.chromium().errorString().toStdString();
        ASSERT_TRUE(browser.waitForBridge());
        socket = browser.firstSocket();
    }

    QList<BridgeWindow> snapshot() const
    {
        const auto windows = browser.bridge().windows();
        if (const auto *error = std::get_if<BridgeError>(&windows)) {
            ADD_FAILURE() << error->message.toStdString();
            return {};
        }
        return std::get<QList<BridgeWindow>>(windows);
    }

    qint64 openWindow(const QStringList &urls)
    {
        const auto opened = browser.bridge().openWindow(socket, urls.first());
        EXPECT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
        const qint64 windowId = std::get<BrowserBridge::Opened>(opened).windowId;
        for (const QString &url : urls.mid(1))
            EXPECT_TRUE(std::holds_alternative<BrowserBridge::Opened>(
                browser.bridge().openTab(socket, windowId, url)));
        return windowId;
    }

    // Waits until no tab is still loading (every data: page has its title).
    void waitForTitles() const
    {
        const QDeadlineTimer deadline(30'000);
        while (!deadline.hasExpired()) {
            bool settled = true;
            for (const BridgeWindow &window : snapshot()) {
                for (const BridgeTab &tab : window.tabs)
                    settled =
                        settled && (!tab.url.startsWith(u"data:") || tab.title.startsWith(u"T"));
            }
            if (settled)
                return;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "pages did not load";
    }

    static QString page(const QString &title)
    {
        return QStringLiteral("data:text/html;charset=utf-8,<title>") + title +
               QStringLiteral("</title>");
    }

    test::BridgedChromium browser{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_EXTENSION)};
    QString socket;
};

TEST_F(TabsPipelineTest, TabsListsEveryTabInWindowThenTabOrder)
{
    startWithBridge();
    openWindow({page(QStringLiteral("T Ünïcødé ✓ 日本語 😀")),
                QStringLiteral("about:blank#\"quoted\"\\back\\slash")});
    openWindow({page(QStringLiteral("T one")), page(QStringLiteral("T two")),
                page(QStringLiteral("T three")), page(QStringLiteral("T four")),
                page(QStringLiteral("T five"))});
    waitForTitles();

    const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    ASSERT_EQ(test::tabsFailuresOf(run, QStringLiteral("chromium")), QJsonArray())
        << run.err.toStdString();
    ASSERT_EQ(run.exitCode, test::tabsExitStatus(run)) << run.err.toStdString();
    const QJsonObject result = run.json().object();
    EXPECT_EQ(result.value("failures").toArray(), QJsonArray());
    const QJsonArray tabs = result.value("tabs").toArray();
    EXPECT_EQ(tabs, test::expectedTabs(QStringLiteral("chromium"), snapshot()));
    EXPECT_EQ(tabs.size(), 8);

    bool sawUnicode = false;
    for (const QJsonValue &tab : tabs)
        sawUnicode = sawUnicode || tab["title"].toString().contains(QStringLiteral("日本語 😀"));
    EXPECT_TRUE(sawUnicode);

    const CtlRun search =
        ctl({QStringLiteral("search"), QStringLiteral("three"), QStringLiteral("--json")});
    EXPECT_FALSE(test::unreadBrowsersOf(search).contains(u"chromium")) << search.err.toStdString();
    ASSERT_EQ(search.exitCode, test::searchExitStatus(search)) << search.err.toStdString();
    const QJsonArray hits = search.json().array();
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.first()["tab"]["title"].toString(), QStringLiteral("T three"));
}

TEST_F(TabsPipelineTest, ActivateSelectsTheTabAndAClosedTabIsNoLongerOpen)
{
    startWithBridge();
    const qint64 windowId =
        openWindow({page(QStringLiteral("T first")), page(QStringLiteral("T second")),
                    page(QStringLiteral("T third"))});
    waitForTitles();
    const auto findWindow = [&] {
        for (const BridgeWindow &window : snapshot()) {
            if (window.id == windowId)
                return window;
        }
        return BridgeWindow{};
    };
    const BridgeWindow window = findWindow();
    ASSERT_EQ(window.tabs.size(), 3);
    const QString third =
        QStringLiteral("chromium|w%1|t%2").arg(window.qualifiedID().text()).arg(window.tabs[2].id);

    const CtlRun run = ctl({QStringLiteral("activate"), third});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(findWindow().activeTabIndex, 3);

    const CtlRun missing = ctl({QStringLiteral("activate"), QStringLiteral("chromium|w1|t1")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("no open tab")) << missing.err.toStdString();

    // A tab closed between the fetch and the activation.
    LinuxServices services({});
    QFuture<TabFetchResult> fetched = services.aggregator().fetchAll();
    fetched.waitForFinished();
    const QList<Tab> tabs = fetched.result().tabs;
    const auto second = std::find_if(tabs.begin(), tabs.end(), [&](const Tab &tab) {
        return tab.tabID == QString::number(window.tabs[1].id);
    });
    ASSERT_NE(second, tabs.end());
    test::DevToolsClient devTools;
    ASSERT_TRUE(devTools.connectTo(browser.chromium().devToolsPort(),
                                   browser.chromium().devToolsBrowserPath()));
    ASSERT_TRUE(devTools.closePage(window.tabs[1].url));
    const QDeadlineTimer closing(15'000);
    while (findWindow().tabs.size() != 2 && !closing.hasExpired())
        QThread::msleep(50);
    QFuture<ActivatedWindow> activation =
        services.providers().make(BrowserKind::chromium)->activate(*second);
    try {
        activation.waitForFinished();
        ADD_FAILURE() << "activating a closed tab succeeded";
    } catch (const TabProviderError &error) {
        EXPECT_EQ(error, TabProviderError::scriptFailed(
                             QStringLiteral("org.chromium.Chromium"),
                             QStringLiteral("This tab is no longer open. (9001)")));
    }
}

// The whole way from the extension to the session: the provider lists each tab with its state,
// and the session closes a tab through the bridge, after which the tab is neither in the
// session's listing nor in the browser's.
TEST_F(TabsPipelineTest, TabsCarryTheirStatesAndTheSessionClosesOne)
{
    startWithBridge();
    const qint64 windowId = openWindow({page(QStringLiteral("T first"))});
    const auto pinned =
        browser.bridge().openTab(socket, windowId, page(QStringLiteral("T pinned")), {true, false});
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(pinned));
    const auto muted =
        browser.bridge().openTab(socket, windowId, page(QStringLiteral("T muted")), {false, true});
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(muted));
    waitForTitles();

    LinuxServices services({});
    TabSession &session = services.tabSession();
    const auto listed = [&session] {
        session.refresh();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session.isRefreshing(); }, 30'000));
        return session.tabs().value_or(TabFetchResult{}).tabs;
    };
    // The session answers through its thread's event loop.
    const auto finished = [](QFuture<TabClosing> closing) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isFinished(); }, 30'000));
        return closing.isFinished()
                   ? closing.result()
                   : TabClosing{
                         {},
                         std::make_exception_ptr(std::runtime_error("the close never finished"))};
    };
    const auto titled = [](const QList<Tab> &tabs, const QString &title) {
        const auto found = std::find_if(tabs.begin(), tabs.end(),
                                        [&](const Tab &tab) { return tab.title == title; });
        return found == tabs.end() ? std::optional<Tab>() : std::optional(*found);
    };
    const QList<Tab> tabs = listed();
    const std::optional<Tab> first = titled(tabs, QStringLiteral("T first"));
    const std::optional<Tab> pinnedTab = titled(tabs, QStringLiteral("T pinned"));
    const std::optional<Tab> mutedTab = titled(tabs, QStringLiteral("T muted"));
    ASSERT_TRUE(first && pinnedTab && mutedTab);
    EXPECT_TRUE(first->state.active);
    EXPECT_FALSE(first->state.pinned || first->state.muted || first->state.audible);
    EXPECT_TRUE(pinnedTab->state.pinned);
    EXPECT_FALSE(pinnedTab->state.active || pinnedTab->state.muted);
    EXPECT_TRUE(mutedTab->state.muted);
    EXPECT_FALSE(mutedTab->state.pinned);
    for (const Tab &tab : tabs)
        EXPECT_TRUE(tab.state.lastAccessed.has_value()) << tab.title.toStdString();

    const TabClosing closed = finished(session.close(*pinnedTab));
    EXPECT_TRUE(closed.succeeded()) << closed.failureDescription().toStdString();
    EXPECT_FALSE(titled(session.tabs().value_or(TabFetchResult{}).tabs, QStringLiteral("T pinned")))
        << "the session forgot it";
    const QList<Tab> after = listed();
    EXPECT_FALSE(titled(after, QStringLiteral("T pinned"))) << "the browser closed it";
    EXPECT_EQ(after.size(), tabs.size() - 1);

    // Closed already: what was asked for holds.
    const TabClosing again = finished(session.close(*pinnedTab));
    EXPECT_TRUE(again.succeeded()) << again.failureDescription().toStdString();
}

// Opens `url` in a new tab of `chromium` through its DevTools.
bool openThroughDevTools(const test::HeadlessChromium &chromium, const QString &url)
{
    test::DevToolsClient devTools;
    return devTools.connectTo(chromium.devToolsPort(), chromium.devToolsBrowserPath()) &&
           devTools.call(QStringLiteral("Target.createTarget"), {{"url", url}}).has_value();
}

// Two profiles of one browser at once, each with our extension, each with a native host of its
// own: every tab keeps an identity of its own, and activating it acts in its own profile. (This
// Chromium draws its first window and tab ids at random; the fake hosts in BridgeHostTest give two
// profiles the very same ones.)
TEST_F(TabsPipelineTest, TwoProfilesAtOnceKeepTheirTabsApart)
{
    startWithBridge();
    test::HeadlessChromium second;
    ASSERT_TRUE(browser.startProfile(second)) << second.errorString().toStdString();
    ASSERT_TRUE(browser.waitForBridge(2));
    for (const test::HeadlessChromium *profile : {&browser.chromium(), &second})
        ASSERT_TRUE(openThroughDevTools(*profile, page(QStringLiteral("T shared"))));
    waitForTitles();

    const QList<BridgeWindow> windows = snapshot();
    ASSERT_EQ(windows.size(), 2);
    ASSERT_NE(windows[0].hostPid, windows[1].hostPid);
    ASSERT_EQ(windows[0].tabs.size(), 2);
    ASSERT_EQ(windows[1].tabs.size(), 2);

    const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    ASSERT_EQ(test::tabsFailuresOf(run, QStringLiteral("chromium")), QJsonArray())
        << run.err.toStdString();
    ASSERT_EQ(run.exitCode, test::tabsExitStatus(run)) << run.err.toStdString();
    const QJsonArray tabs = run.json().object().value("tabs").toArray();
    EXPECT_EQ(tabs, test::expectedTabs(QStringLiteral("chromium"), windows));
    QSet<QString> ids;
    for (const QJsonValue &tab : tabs)
        ids.insert(tab["id"].toString());
    EXPECT_EQ(ids.size(), 4);

    const CtlRun search =
        ctl({QStringLiteral("search"), QStringLiteral("shared"), QStringLiteral("--json")});
    EXPECT_FALSE(test::unreadBrowsersOf(search).contains(u"chromium")) << search.err.toStdString();
    ASSERT_EQ(search.exitCode, test::searchExitStatus(search)) << search.err.toStdString();
    const QJsonArray hits = search.json().array();
    ASSERT_EQ(hits.size(), 2);
    EXPECT_NE(hits[0]["id"].toString(), hits[1]["id"].toString());

    // A tab activated in one profile is selected there, and the other profile is left as it was.
    const auto activeTabs = [&] {
        QMap<qint64, qint64> byHost;
        for (const BridgeWindow &window : snapshot())
            byHost.insert(window.hostPid, window.activeTabIndex);
        return byHost;
    };
    for (const BridgeWindow &window : {windows[1], windows[0]}) {
        const qint64 background = window.activeTabIndex == 1 ? 2 : 1;
        const QString id = QStringLiteral("chromium|w%1|t%2")
                               .arg(window.qualifiedID().text())
                               .arg(window.tabs[background - 1].id);
        QMap<qint64, qint64> expected = activeTabs();
        expected.insert(window.hostPid, background);
        const CtlRun activated = ctl({QStringLiteral("activate"), id});
        ASSERT_EQ(activated.exitCode, 0) << activated.err.toStdString();
        EXPECT_EQ(activeTabs(), expected) << id.toStdString();
    }
}

TEST_F(TabsPipelineTest, WithoutTheExtensionChromiumIsNotAuthorized)
{
    ASSERT_TRUE(browser.start({}, false));
    const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 1) << "a browser left out fails the command";
    const QJsonObject result = run.json().object();
    EXPECT_EQ(result.value("tabs").toArray(), QJsonArray());
    const QJsonArray failures = test::tabsFailuresOf(run, QStringLiteral("chromium"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0]["description"].toString().startsWith(
        QStringLiteral("Pelorin is not allowed to control org.chromium.Chromium.")));

    const CtlRun text = ctl({QStringLiteral("tabs")});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.out.isEmpty());
    EXPECT_TRUE(text.err.startsWith("pelorin-ctl: chromium: Pelorin is not allowed"))
        << text.err.toStdString();
}

TEST_F(TabsPipelineTest, FiveHundredTabsInTwentyWindowsAreAllListed)
{
    // A renderer process per tab made this case take minutes; a few serve five hundred blank tabs.
    startWithBridge({QStringLiteral("--renderer-process-limit=4")});
    // Nineteen new windows of 25 tabs, and 24 more tabs beside the first window's blank one; the
    // windows are opened side by side, each one's tabs in order.
    QList<QStringList> windows;
    for (int w = 0; w < 19; ++w) {
        QStringList urls;
        for (int t = 0; t < 25; ++t)
            urls << QStringLiteral("about:blank#w%1t%2").arg(w).arg(t);
        windows << urls;
    }
    const qint64 start = snapshot().last().id;
    QStringList firstWindow;
    for (int t = 0; t < 24; ++t)
        firstWindow << QStringLiteral("about:blank#first%1").arg(t);
    QThreadPool openers;
    openers.setMaxThreadCount(8);
    QtConcurrent::blockingMap(&openers, windows,
                              [this](const QStringList &urls) { openWindow(urls); });
    QtConcurrent::blockingMap(&openers, firstWindow, [&](const QString &url) {
        EXPECT_TRUE(std::holds_alternative<BrowserBridge::Opened>(
            browser.bridge().openTab(socket, start, url)));
    });

    const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    ASSERT_EQ(test::tabsFailuresOf(run, QStringLiteral("chromium")), QJsonArray())
        << run.err.toStdString();
    ASSERT_EQ(run.exitCode, test::tabsExitStatus(run)) << run.err.toStdString();
    const QJsonArray tabs = run.json().object().value("tabs").toArray();
    EXPECT_EQ(tabs.size(), 500);
    // Titles change while the pages load; identities and their order do not.
    const auto identities = [](const QJsonArray &list) {
        QStringList ids;
        for (const QJsonValue &tab : list)
            ids << tab.toObject().value("id").toString();
        return ids;
    };
    EXPECT_EQ(identities(tabs),
              identities(test::expectedTabs(QStringLiteral("chromium"), snapshot())));
}

TEST_F(TabsPipelineTest, ABrowserKilledDuringAFetchNeverHangsIt)
{
    startWithBridge();
    LinuxServices services({});
    QFuture<TabFetchResult> during = services.aggregator().fetchAll();
    ::kill(pid_t(browser.chromium().processId()), SIGKILL);
    during.waitForFinished();
    const TabFetchResult result = during.result();
    // Either the answer came first, or the browser's death is one failure entry. Another test's
    // browser running beside this one may add failures of its own.
    const auto chromiumFailures =
        std::count_if(result.failures.cbegin(), result.failures.cend(),
                      [](const TabFetchFailure &f) { return f.browser == BrowserKind::chromium; });
    EXPECT_LE(chromiumFailures, 1);
    EXPECT_TRUE(!result.tabs.isEmpty() || chromiumFailures == 1);
    browser.chromium().stop();
}

} // namespace
} // namespace pelorin
