#include "support/BridgedChromium.h"
#include "support/HeadlessFirefox.h"
#include "support/LocalPages.h"
#include "support/X11PanelDesktop.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The panel's commands beyond switching, on a real X display with openbox, over headful Chromium
// and Firefox ESR that run our extension: closing tabs, picking a row by number, and the tab the
// user came from listed first. Pages come from a local server, which both browsers open.
class PanelTabCommandsTest : public ::testing::Test, protected test::X11PanelDesktop {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable() || !test::HeadlessFirefox::isAvailable() ||
            !isAvailable())
            GTEST_SKIP() << "needs chromium, firefox-esr and Xvfb";
        ASSERT_TRUE(start()) << errorString().toStdString();
        ASSERT_TRUE(pages.start()) << "python3's http.server did not start";
        QDir().mkpath(artifacts());
    }

    void TearDown() override
    {
        chromium.chromium().stop();
        firefox.stop();
    }

    static QString artifacts() { return QStringLiteral(PELORIN_ARTIFACTS "/tab-commands"); }

    // Chromium with `titles` as tabs of one window and Firefox likewise, both on the bridge.
    void startBrowsers(const QStringList &chromiumTitles, const QStringList &firefoxTitles)
    {
        chromium.chromium().setHeadless(false);
        ASSERT_TRUE(chromium.start({}, true, pages.page(chromiumTitles.first())));
        ASSERT_TRUE(chromium.waitForBridge());
        firefox.setHeadless(false);
        ASSERT_TRUE(firefox.start({pages.page(firefoxTitles.first())}))
            << firefox.errorString().toStdString();
        ASSERT_TRUE(firefox.waitForBridge()) << "Firefox's extension never answered";
        const auto addTabs = [this](const BrowserBridge &bridge, const QString &socket,
                                    const QStringList &titles) {
            const auto windows = bridge.windows();
            ASSERT_TRUE(std::holds_alternative<QList<BridgeWindow>>(windows));
            const qint64 window = std::get<QList<BridgeWindow>>(windows).first().id;
            for (const QString &title : titles) {
                ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(
                    bridge.openTab(socket, window, pages.page(title))));
            }
        };
        addTabs(chromium.bridge(), chromium.firstSocket(), chromiumTitles.mid(1));
        addTabs(firefox.bridge(), firefox.firstSocket(), firefoxTitles.mid(1));
        ASSERT_TRUE(waitUntil(
            [&] {
                return titles(chromium.bridge()) == sorted(chromiumTitles) &&
                       titles(firefox.bridge()) == sorted(firefoxTitles);
            },
            30'000))
            << titles(chromium.bridge()).toStdString() << " / "
            << titles(firefox.bridge()).toStdString();
    }

    // Every tab's title, as the browser lists them now, in alphabetical order, joined by ", ".
    static QString titles(const BrowserBridge &bridge)
    {
        QStringList all;
        const auto windows = bridge.windows();
        if (const auto *listed = std::get_if<QList<BridgeWindow>>(&windows)) {
            for (const BridgeWindow &window : *listed) {
                for (const BridgeTab &tab : window.tabs)
                    all << tab.title;
            }
        }
        return sorted(all);
    }

    static QString sorted(QStringList list)
    {
        std::sort(list.begin(), list.end());
        return list.join(QStringLiteral(", "));
    }

    void startPelorin(qsizetype tabs)
    {
        startApp(
            QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")},
            artifacts() + u'/' +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                QStringLiteral(".log"));
        ASSERT_TRUE(waitUntil([&] {
            return appLogged(QStringLiteral("registered hotkey \u2303\u2325Space")) &&
                   appLogged(QStringLiteral("refresh done tabs=%1 ").arg(tabs));
        })) << appOutput().toStdString();
    }

    // Shows the panel and waits for the refresh it starts, so the rows are the browsers' now.
    bool showFreshPanel()
    {
        const qsizetype refreshes = timesLogged(QStringLiteral("refresh done"));
        return showPanelWithHotkey() &&
               waitUntil([&] { return timesLogged(QStringLiteral("refresh done")) > refreshes; });
    }

    // Replaces the query: the panel keeps the last one between showings.
    void typeQuery(const QString &query)
    {
        xdotool({"key", "ctrl+a", "BackSpace"});
        if (!query.isEmpty())
            xdotool({"type", "--delay", "30", query});
    }

    static void shot(const QString &name)
    {
        screenshot(artifacts() + u'/' + name + QStringLiteral(".png"));
    }

    test::LocalPages pages;
    test::BridgedChromium chromium{QStringLiteral(PELORIN_BRIDGE),
                                   QStringLiteral(PELORIN_EXTENSION)};
    test::HeadlessFirefox firefox{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_FIREFOX_EXTENSION)};
};

TEST_F(PanelTabCommandsTest, ControlWClosesTabsInARowAndAltThreeOpensTheThirdRow)
{
    startBrowsers({QStringLiteral("Keep alpha"), QStringLiteral("Close one"),
                   QStringLiteral("Close two"), QStringLiteral("Pick 1"), QStringLiteral("Pick 2"),
                   QStringLiteral("Pick 3")},
                  {QStringLiteral("Fox keep"), QStringLiteral("Close three")});
    startPelorin(8);

    // Three rows match; three presses in a row close them, each without waiting for the last.
    ASSERT_TRUE(showFreshPanel()) << appOutput().toStdString();
    typeQuery(QStringLiteral("close"));
    shot(QStringLiteral("before-closing"));
    xdotool({"key", "--delay", "60", "ctrl+w", "ctrl+w", "ctrl+w"});
    EXPECT_TRUE(waitUntil([&] { return timesLogged(QStringLiteral("close ok")) == 3; }))
        << appOutput().toStdString();
    EXPECT_EQ(timesLogged(QStringLiteral("close FAIL")), 0);
    shot(QStringLiteral("after-closing"));
    // Exactly those went, from both browsers.
    EXPECT_EQ(titles(chromium.bridge()).toStdString(), "Keep alpha, Pick 1, Pick 2, Pick 3");
    EXPECT_EQ(titles(firefox.bridge()).toStdString(), "Fox keep");
    EXPECT_TRUE(panelIsVisible());

    // Equal matches come in title order: Alt+3 opens the third, as Enter would.
    typeQuery(QStringLiteral("pick"));
    xdotool({"key", "alt+3"});
    EXPECT_TRUE(waitUntil([] { return activeWindowName().contains(u"Pick 3"); }))
        << activeWindowName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return appLogged(QStringLiteral("title=Pick 3")); }))
        << appOutput().toStdString();
    EXPECT_FALSE(panelIsVisible());
}

TEST_F(PanelTabCommandsTest, MostRecentFirstListsTheTabTheUserCameFromFirst)
{
    {
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("search.tabOrder.v1"), QStringLiteral("mostRecentFirst"));
    }
    // As listed, Chromium's tabs come first: B and the other one, then A.
    startBrowsers({QStringLiteral("Beta chromium"), QStringLiteral("Other chromium")},
                  {QStringLiteral("Alpha firefox"), QStringLiteral("Other firefox")});
    startPelorin(4);

    // A, then B, through the panel: each in another browser.
    for (const QString &query : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
        ASSERT_TRUE(showFreshPanel()) << appOutput().toStdString();
        typeQuery(query);
        xdotool({"key", "Return"});
        ASSERT_TRUE(waitUntil([&] {
            return activeWindowName().contains(query, Qt::CaseInsensitive);
        })) << query.toStdString()
            << ": " << activeWindowName().toStdString();
    }

    // With no query the first row is A, the tab the user came from; B, where they are, is last.
    ASSERT_TRUE(showFreshPanel()) << appOutput().toStdString();
    typeQuery(QString());
    shot(QStringLiteral("most-recent-first"));
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitUntil([] { return activeWindowName().contains(u"Alpha firefox"); }))
        << activeWindowName().toStdString() << "\n"
        << appOutput().toStdString();
}

} // namespace
} // namespace pelorin
