// Tabs of a real Firefox ESR through Pelorin's extension and bridge, alone and beside Chromium.

#include "platform/linux/bridge/BrowserBridge.h"
#include "support/BridgeListing.h"
#include "support/BridgedChromium.h"
#include "support/ChromiumDatabaseWriter.h"
#include "support/CtlProcess.h"
#include "support/ExpectedTabs.h"
#include "support/HeadlessFirefox.h"
#include "support/LocalPages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

CtlRun ctl(const QStringList &arguments)
{
    return test::runProgram(QStringLiteral(PELORIN_CTL), arguments);
}

class FirefoxTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessFirefox::isAvailable())
            GTEST_SKIP() << "Debian's firefox-esr is not installed";
        ASSERT_TRUE(pages.start()) << "python3's http.server did not start";
    }

    QList<BridgeWindow> snapshot(const BrowserBridge &bridge) const
    {
        const auto windows = bridge.windows();
        if (const auto *error = std::get_if<BridgeError>(&windows)) {
            ADD_FAILURE() << error->message.toStdString();
            return {};
        }
        return std::get<QList<BridgeWindow>>(windows);
    }

    // Waits until every tab shows its page's title (they all start with "T ").
    void waitForTitles(const BrowserBridge &bridge, qsizetype tabCount) const
    {
        const QDeadlineTimer deadline(30'000);
        while (!deadline.hasExpired()) {
            qsizetype settled = 0;
            for (const BridgeWindow &window : snapshot(bridge)) {
                for (const BridgeTab &tab : window.tabs)
                    settled += tab.title.startsWith(u"T ") ? 1 : 0;
            }
            if (settled == tabCount)
                return;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "pages did not load";
    }

    // Firefox with its start page in one window and `second` in another.
    void startFirefox(const QString &first, const QStringList &second)
    {
        ASSERT_TRUE(firefox.start({first})) << firefox.errorString().toStdString();
        ASSERT_TRUE(firefox.waitForBridge()) << "the extension's host never answered";
        const QString socket = firefox.firstSocket();
        const auto opened = firefox.bridge().openWindow(socket, second.first());
        ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
        const qint64 windowId = std::get<BrowserBridge::Opened>(opened).windowId;
        for (const QString &url : second.mid(1)) {
            ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(
                firefox.bridge().openTab(socket, windowId, url)));
        }
        waitForTitles(firefox.bridge(), 1 + second.size());
    }

    test::LocalPages pages;
    test::HeadlessFirefox firefox{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_FIREFOX_EXTENSION)};
};

TEST_F(FirefoxTabsTest, TabsSearchAndActivateThroughTheBridge)
{
    startFirefox(pages.page(QStringLiteral("T Ünïcødé ✓ 日本語 😀")),
                 {pages.page(QStringLiteral("T Ωmega first")),
                  pages.page(QStringLiteral("T second «quoted» \\ back")),
                  pages.page(QStringLiteral("T third"))});

    const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    // Only Firefox's part: another program's browser may run on this machine too.
    EXPECT_EQ(test::tabsFailuresOf(run, QStringLiteral("firefox")), QJsonArray())
        << run.err.toStdString();
    ASSERT_EQ(run.exitCode, test::tabsExitStatus(run)) << run.err.toStdString();
    const QJsonObject result = run.json().object();
    const QList<BridgeWindow> windows = snapshot(firefox.bridge());
    ASSERT_EQ(windows.size(), 2);
    QJsonArray tabs;
    for (const QJsonValue &tab : result.value("tabs").toArray()) {
        if (tab["browser"] == QStringLiteral("firefox"))
            tabs.append(tab);
    }
    EXPECT_EQ(tabs, test::expectedTabs(QStringLiteral("firefox"), windows));
    ASSERT_EQ(tabs.size(), 4);

    const CtlRun search =
        ctl({QStringLiteral("search"), QStringLiteral("日本語"), QStringLiteral("--json")});
    EXPECT_FALSE(test::unreadBrowsersOf(search).contains(u"firefox")) << search.err.toStdString();
    ASSERT_EQ(search.exitCode, test::searchExitStatus(search)) << search.err.toStdString();
    const QJsonArray hits = search.json().array();
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.first()["tab"]["title"].toString(), QStringLiteral("T Ünïcødé ✓ 日本語 😀"));
    EXPECT_EQ(hits.first()["tab"]["browser"].toString(), QStringLiteral("firefox"));

    // A background tab of the front window becomes its active tab.
    const BridgeWindow &front = windows.first();
    ASSERT_EQ(front.tabs.size(), 3);
    EXPECT_EQ(front.activeTabIndex, 1);
    const auto activate = [&](const BridgeWindow &window, qsizetype index) {
        return ctl({QStringLiteral("activate"), QStringLiteral("firefox|w%1|t%2")
                                                    .arg(window.qualifiedID().text())
                                                    .arg(window.tabs[index - 1].id)});
    };
    const CtlRun third = activate(front, 3);
    ASSERT_EQ(third.exitCode, 0) << third.err.toStdString();
    EXPECT_EQ(snapshot(firefox.bridge()).first().activeTabIndex, 3);

    // The back window's tab brings its window to the front.
    const BridgeWindow &back = windows.last();
    const CtlRun raised = activate(back, 1);
    ASSERT_EQ(raised.exitCode, 0) << raised.err.toStdString();
    EXPECT_EQ(snapshot(firefox.bridge()).first().id, back.id);

    const CtlRun gone = ctl({QStringLiteral("activate"), QStringLiteral("firefox|w1|t999999")});
    EXPECT_EQ(gone.exitCode, 1);
}

using test::findTab;
using test::tabIdsOf;

// Firefox's own states and times through the extension: the tab used last, then the one before,
// ahead of every other; switching windows uses the tab the window shows; a pinned and a muted tab
// say so. Then closes, each seen by the very next listing, and one of a tab already closed.
TEST_F(FirefoxTabsTest, StatesLastUseAndClosingThroughTheBridge)
{
    startFirefox(pages.page(QStringLiteral("T start")), {pages.page(QStringLiteral("T second"))});
    const BrowserBridge bridge = firefox.bridge();
    const QString socket = firefox.firstSocket();
    QList<BridgeWindow> windows = snapshot(bridge);
    ASSERT_EQ(windows.size(), 2);
    const qint64 front = windows.first().id;
    const qint64 back = windows.last().id;
    const qint64 hostPid = windows.first().hostPid;
    const auto openTab = [&](qint64 window, const QString &title, BridgeTabOpening as = {}) {
        const auto opened = bridge.openTab(socket, window, pages.page(title), as);
        EXPECT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened)) << title.toStdString();
        return std::holds_alternative<BrowserBridge::Opened>(opened)
                   ? std::get<BrowserBridge::Opened>(opened).tabId
                   : 0;
    };
    const qint64 a = openTab(back, QStringLiteral("T a"));
    const qint64 b = openTab(front, QStringLiteral("T b"));
    const qint64 pinned = openTab(front, QStringLiteral("T pinned"), {true, false});
    const qint64 muted = openTab(front, QStringLiteral("T muted"), {false, true});
    waitForTitles(bridge, 6);

    for (const qint64 tab : {a, b}) {
        const auto activated = bridge.activate(hostPid, tab);
        ASSERT_TRUE(std::holds_alternative<BridgeActivation>(activated))
            << std::get<BridgeError>(activated).message.toStdString();
    }
    windows = snapshot(bridge);
    ASSERT_NE(findTab(windows, a), nullptr);
    ASSERT_NE(findTab(windows, b), nullptr);
    const std::optional<qint64> usedA = findTab(windows, a)->lastAccessed;
    const std::optional<qint64> usedB = findTab(windows, b)->lastAccessed;
    ASSERT_TRUE(usedA && usedB);
    EXPECT_LT(*usedA, *usedB);
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs) {
            const std::string title = tab.title.toStdString();
            EXPECT_EQ(tab.pinned, tab.id == pinned) << title;
            EXPECT_EQ(tab.muted, tab.id == muted) << title;
            EXPECT_FALSE(tab.audible) << title;
            if (tab.id != a && tab.id != b && tab.lastAccessed) {
                EXPECT_LT(*tab.lastAccessed, *usedA) << title;
            }
        }
    }

    // Back to A's window without choosing a tab: A is the tab in use again.
    ASSERT_FALSE(bridge.focusWindow(socket, back).has_value());
    const QDeadlineTimer deadline(10'000);
    while (snapshot(bridge).first().id != back && !deadline.hasExpired())
        QThread::msleep(50);
    windows = snapshot(bridge);
    ASSERT_EQ(windows.first().id, back);
    EXPECT_GT(findTab(windows, a)->lastAccessed.value_or(0), *usedB);

    QList<qint64> open = tabIdsOf(windows);
    for (const qint64 tabId : {pinned, b, muted}) {
        const auto closed = bridge.close(hostPid, tabId);
        ASSERT_TRUE(std::holds_alternative<BridgeClosed>(closed))
            << std::get<BridgeError>(closed).message.toStdString();
        EXPECT_EQ(std::get<BridgeClosed>(closed), BridgeClosed::closed);
        open.removeOne(tabId);
        EXPECT_EQ(tabIdsOf(snapshot(bridge)), open) << "after closing " << tabId;
    }
    const auto again = bridge.close(hostPid, pinned);
    ASSERT_TRUE(std::holds_alternative<BridgeClosed>(again));
    EXPECT_EQ(std::get<BridgeClosed>(again), BridgeClosed::alreadyGone);
    EXPECT_EQ(tabIdsOf(snapshot(bridge)), open);
}

// Firefox stores a page's favicon in favicons.sqlite (its last writes still in the -wal file) and
// keeps the file locked; Pelorin reads it from a copy while Firefox still runs.
TEST_F(FirefoxTabsTest, FaviconsFromTheFilesARunningFirefoxWrote)
{
    const QByteArray icon = test::solidPNG(32, 0x2a6fdb);
    ASSERT_TRUE(pages.serve(QStringLiteral("site-icon.png"), icon));
    ASSERT_TRUE(
        firefox.start({pages.page(QStringLiteral("T with icon"), QStringLiteral("site-icon.png"))}))
        << firefox.errorString().toStdString();
    ASSERT_TRUE(firefox.waitForBridge()) << "the extension's host never answered";
    waitForTitles(firefox.bridge(), 1);

    // pelorin-ctl looks in the home Firefox uses; Firefox saves icons shortly after the load.
    test::ScopedEnvironment environment;
    environment.set("HOME", QFile::encodeName(firefox.home()));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(pages.port());
    const QString out = firefox.home() + QStringLiteral("/icon.out");
    CtlRun run;
    const QDeadlineTimer deadline(30'000);
    for (;;) {
        run = ctl({QStringLiteral("favicon"), url, QStringLiteral("--browser"),
                   QStringLiteral("firefox"), QStringLiteral("--out"), out});
        if (run.exitCode == 0 || deadline.hasExpired())
            break;
        QThread::msleep(500);
    }
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(firefox.isRunning());
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Firefox may encode the image again; it stays a 32-pixel PNG.
    EXPECT_EQ(test::pngWidth(written.readAll()), 32);

    const CtlRun other = ctl({QStringLiteral("favicon"), QStringLiteral("http://elsewhere.test/"),
                              QStringLiteral("--browser"), QStringLiteral("firefox")});
    EXPECT_EQ(other.exitCode, 1);
}

// Both browsers at once: one list, Chromium's tabs before Firefox's as the catalogue orders them.
TEST_F(FirefoxTabsTest, ChromiumAndFirefoxTabsInOneListInCatalogueOrder)
{
    if (!test::HeadlessChromium::isAvailable())
        GTEST_SKIP() << "Debian's chromium is not installed";
    // Constructed after Firefox's, its runtime folder is the one both bridges use.
    test::BridgedChromium chromium{QStringLiteral(PELORIN_BRIDGE),
                                   QStringLiteral(PELORIN_EXTENSION)};
    ASSERT_TRUE(chromium.start({}, true, pages.page(QStringLiteral("T chromium page"))))
        << chromium.chromium().errorString().toStdString();
    ASSERT_TRUE(chromium.waitForBridge());
    startFirefox(pages.page(QStringLiteral("T firefox ✓")),
                 {pages.page(QStringLiteral("T firefox second"))});
    waitForTitles(chromium.bridge(), 1);

    const CtlRun run = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    for (const QString &browser : {QStringLiteral("chromium"), QStringLiteral("firefox")}) {
        EXPECT_EQ(test::tabsFailuresOf(run, browser), QJsonArray()) << run.err.toStdString();
    }
    ASSERT_EQ(run.exitCode, test::tabsExitStatus(run)) << run.err.toStdString();
    const QJsonObject result = run.json().object();
    QJsonArray expected =
        test::expectedTabs(QStringLiteral("chromium"), snapshot(chromium.bridge()));
    for (const QJsonValue &tab :
         test::expectedTabs(QStringLiteral("firefox"), snapshot(firefox.bridge())))
        expected.append(tab);
    EXPECT_EQ(result.value("tabs").toArray(), expected);
    EXPECT_EQ(expected.size(), 3);
}

} // namespace
} // namespace pelorin
