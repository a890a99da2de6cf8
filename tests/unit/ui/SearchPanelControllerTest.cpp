#include "ui/SearchPanelController.h"
#include "support/FakeHost.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "support/RecordingLogSink.h"
#include "ui/AutomationPermission.h"
#include "ui/SearchPanel.h"
#include "unit/core/browsers/FakeTabProvider.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::FakeTabProvider;
using test::LogRecord;

Tab tab(BrowserKind browser, qint64 index)
{
    Tab made;
    made.browser = browser;
    made.windowIndex = 1;
    made.tabIndex = index;
    made.title = browser.rawValue() + QString::number(index);
    made.url = QStringLiteral("https://%1.example/%2").arg(browser.rawValue()).arg(index);
    return made;
}

QList<Tab> tabs(BrowserKind browser, int count, int from = 1)
{
    QList<Tab> made;
    for (int i = 0; i < count; ++i)
        made.append(tab(browser, from + i));
    return made;
}

// A provider whose activation fails, or succeeds, as the test says.
class ActivationProvider final : public TabProvider {
public:
    ActivationProvider(BrowserKind browser, std::exception_ptr failure)
        : browser_(browser)
        , failure_(std::move(failure))
    {
    }
    BrowserKind browser() const override { return browser_; }
    QFuture<QList<Tab>> fetchTabs() override { return QtFuture::makeReadyFuture(QList<Tab>()); }
    QFuture<ActivatedWindow> activate(const Tab &) override
    {
        return QtConcurrent::run([failure = failure_] {
            if (failure)
                std::rethrow_exception(failure);
            return ActivatedWindow{};
        });
    }

private:
    BrowserKind browser_;
    std::exception_ptr failure_;
};

class ControllerTest : public ::testing::Test {
protected:
    // With `busy` the refreshes ask the two fake browsers, which answer when the test says;
    // otherwise no browser runs and refreshes finish at once.
    SearchPanelController::Services services(bool busy = true)
    {
        return {busy ? aggregator : idleAggregator,
                defaults,
                windows,
                [this](BrowserKind browser) {
                    made << browser;
                    return std::make_shared<ActivationProvider>(browser, activationFailure);
                },
                test::PanelFixture::knownFavicons(),
                test::PanelFixture::noBrowserIcons()};
    }

    bool waitForRefresh(SearchPanelController &controller)
    {
        QSignalSpy refreshed(&controller, &SearchPanelController::refreshed);
        return refreshed.wait(10'000);
    }

    std::shared_ptr<FakeTabProvider> chrome =
        std::make_shared<FakeTabProvider>(BrowserKind::chrome);
    std::shared_ptr<FakeTabProvider> brave = std::make_shared<FakeTabProvider>(BrowserKind::brave);
    test::FakeWorkspace workspace;
    TabAggregator aggregator{workspace, {chrome, brave}};
    TabAggregator idleAggregator{workspace, {}};
    test::MemoryUserDefaults defaults;
    ToolkitWindowActivation windows;
    std::exception_ptr activationFailure;
    QList<BrowserKind> made;
};

TEST(SearchPanelControllerMerge, KeepsTheLastTabsOfBrowsersThatFailedThisTime)
{
    const TabFetchFailure chromeFailed{
        BrowserKind::chrome, TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome"))};
    const TabFetchResult cached{tabs(BrowserKind::safari, 8, 100) + tabs(BrowserKind::chrome, 5),
                                {}};
    const TabFetchResult fresh{tabs(BrowserKind::safari, 10), {chromeFailed}};

    const TabFetchResult merged = SearchPanelController::merge(fresh, cached);
    EXPECT_EQ(merged.tabs, tabs(BrowserKind::safari, 10) + tabs(BrowserKind::chrome, 5));
    EXPECT_EQ(merged.failures, QList<TabFetchFailure>{chromeFailed});

    // No cache, or no failure: the fresh result as it is (browsers that quit lose their tabs).
    EXPECT_EQ(SearchPanelController::merge(fresh, std::nullopt), fresh);
    const TabFetchResult clean{tabs(BrowserKind::brave, 2), {}};
    EXPECT_EQ(SearchPanelController::merge(clean, cached), clean);
    // A failed browser that had nothing cached adds nothing; cached failures are never kept.
    const TabFetchResult braveFailed{
        {}, {{BrowserKind::brave, TabProviderError::invalidResponse(QStringLiteral("b"))}}};
    EXPECT_EQ(SearchPanelController::merge(braveFailed, merged), braveFailed);
}

TEST_F(ControllerTest, ARefreshLogsItsCountsAndLoadsOnlyWhileShown)
{
    test::RecordingLogSink log;
    SearchPanelController controller(services());

    // The launch refresh, while hidden: only the cache changes.
    controller.startRefresh();
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    controller.startRefresh(); // in flight: skipped
    EXPECT_TRUE(log.contains({QStringLiteral("pelorin.panel"), LogLevel::debug,
                              QStringLiteral("refresh skipped (already in flight)")}));
    chrome->succeed(tabs(BrowserKind::chrome, 5));
    brave->succeed(tabs(BrowserKind::brave, 8));
    ASSERT_TRUE(waitForRefresh(controller));
    EXPECT_EQ(chrome->fetchCount, 1);
    ASSERT_TRUE(controller.cache());
    EXPECT_EQ(controller.cache()->tabs.size(), 13);
    EXPECT_TRUE(controller.viewModel().tabs().isEmpty());

    // Shown: the cache at once, then the fresh tabs with the failed browser's kept.
    controller.show();
    EXPECT_TRUE(controller.panel().isVisible());
    EXPECT_EQ(controller.viewModel().tabs().size(), 13);
    EXPECT_TRUE(log.contains({QStringLiteral("pelorin.panel"), LogLevel::defaultLevel,
                              QStringLiteral("show cached=13")}));
    QTRY_VERIFY(controller.isRefreshInFlight());
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->fail(TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome")));
    brave->succeed(tabs(BrowserKind::brave, 10));
    ASSERT_TRUE(waitForRefresh(controller));
    EXPECT_EQ(controller.viewModel().tabs(),
              tabs(BrowserKind::brave, 10) + tabs(BrowserKind::chrome, 5));
    EXPECT_EQ(controller.viewModel().failures().size(), 1);
    EXPECT_TRUE(log.contains({QStringLiteral("pelorin.panel"), LogLevel::info,
                              QStringLiteral("refresh done tabs=15 fresh=10 failures=1")}));

    controller.hide();
    EXPECT_FALSE(controller.panel().isVisible());
    EXPECT_TRUE(
        log.contains({QStringLiteral("pelorin.panel"), LogLevel::info, QStringLiteral("hide")}));
}

TEST_F(ControllerTest, AShowingsRefreshWaitsForThePanelsFirstFrame)
{
    SearchPanelController controller(services());
    QSignalSpy firstFrame(&controller.panel(), &SearchPanel::firstFrameShown);

    // The browsers are left alone until the window system has shown the panel.
    controller.show();
    EXPECT_FALSE(controller.isRefreshInFlight());
    ASSERT_TRUE(firstFrame.wait(5'000));
    EXPECT_TRUE(controller.isRefreshInFlight());
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->succeed({});
    brave->succeed({});
    ASSERT_TRUE(waitForRefresh(controller));
    EXPECT_EQ(firstFrame.count(), 1);

    // Hidden before any frame: the refresh still comes, a moment later.
    controller.hide();
    firstFrame.clear();
    controller.show();
    controller.hide();
    QTRY_VERIFY(controller.isRefreshInFlight());
    EXPECT_EQ(firstFrame.count(), 0);
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->succeed({});
    brave->succeed({});
    ASSERT_TRUE(waitForRefresh(controller));
}

TEST_F(ControllerTest, EnterActivatesTheSelectedTabAndHidesAtOnce)
{
    test::RecordingLogSink log;
    SearchPanelController controller(services(false));
    QList<BrowserKind> failures;
    controller.setActivationFailureHandler(
        [&](const std::exception_ptr &, BrowserKind browser) { failures << browser; });

    // Enter with no result: nothing happens, the panel stays.
    controller.show();
    controller.panel().onSubmit();
    EXPECT_TRUE(made.isEmpty());
    EXPECT_TRUE(controller.panel().isVisible());

    Tab chosen = tab(BrowserKind::brave, 3);
    chosen.windowID = QStringLiteral("7");
    controller.viewModel().load({{tab(BrowserKind::brave, 1), chosen}, {}});
    controller.viewModel().moveDown();
    controller.panel().onSubmit();
    EXPECT_FALSE(controller.panel().isVisible());
    EXPECT_EQ(made, QList<BrowserKind>{BrowserKind::brave});
    EXPECT_TRUE(log.contains({QStringLiteral("pelorin.panel"), LogLevel::defaultLevel,
                              QStringLiteral("activate brave window=1 tab=3 windowID=7 tabID=- "
                                             "title=brave3")}));
    QTRY_VERIFY(log.contains(
        {QStringLiteral("pelorin.panel"), LogLevel::info, QStringLiteral("activate ok brave")}));
    QApplication::processEvents();
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ControllerTest, AFailedActivationReachesTheAlertOnTheMainThread)
{
    test::RecordingLogSink log;
    activationFailure = std::make_exception_ptr(
        TabProviderError::notAuthorized(QStringLiteral("com.brave.Browser")));
    SearchPanelController controller(services(false));
    std::optional<BrowserKind> alerted;
    QString description;
    controller.setActivationFailureHandler(
        [&](const std::exception_ptr &error, BrowserKind browser) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            alerted = browser;
            description = AutomationPermission::describe(error);
        });
    controller.show();
    controller.viewModel().load({{tab(BrowserKind::brave, 1)}, {}});
    controller.panel().onSubmit();
    QTRY_VERIFY(alerted.has_value());
    EXPECT_EQ(*alerted, BrowserKind::brave);
    EXPECT_EQ(description,
              TabProviderError::notAuthorized(QStringLiteral("com.brave.Browser")).description());
    EXPECT_TRUE(log.contains({QStringLiteral("pelorin.panel"), LogLevel::error,
                              QStringLiteral("activate FAIL brave error=") + description}));
}

TEST_F(ControllerTest, ACallbackOfAGoneControllerDoesNothing)
{
    std::function<void()> submit;
    {
        SearchPanelController controller(services());
        submit = controller.panel().onSubmit; // a copy outlives the controller
        controller.startRefresh();
        ASSERT_TRUE(chrome->waitUntilAsked());
        ASSERT_TRUE(brave->waitUntilAsked());
        chrome->succeed({});
        brave->succeed({});
    }
    submit();
    QApplication::processEvents(); // the refresh's answer arrives for nobody
    EXPECT_TRUE(made.isEmpty());
}

TEST_F(ControllerTest, LosingTheFocusHidesOnTheNextTurn)
{
    SearchPanelController controller(services(false));
    controller.show();
    // Before the panel asked for the keyboard, a focus change is the window manager settling.
    emit controller.panel().deactivated();
    QApplication::processEvents();
    EXPECT_TRUE(controller.panel().isVisible());

    QTRY_VERIFY(controller.panel().wasActivatedSinceShown());
    emit controller.panel().deactivated();
    EXPECT_TRUE(controller.panel().isVisible());
    QTRY_VERIFY(!controller.panel().isVisible());
}

TEST(SearchPanelControllerPosition, CentresOnThePointersScreenRaisedByATenth)
{
    const QList<SearchPanelController::Screen> screens{
        {QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)},      // primary, top panel
        {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400)}, // dock at the bottom
    };
    const QSize panel(640, 420);
    const struct {
        QPoint pointer;
        qsizetype primary;
        QPoint origin;
    } cases[] = {
        // x = mid − 320; y = mid − 210 − 0.1 × available height
        {QPoint(100, 100), 0, QPoint(640, 556 - 210 - 105)},
        {QPoint(3000, 700), 0, QPoint(1920 + 1280 - 320, 700 - 210 - 140)},
        // Between screens: the primary one.
        {QPoint(-50, -50), 1, QPoint(1920 + 1280 - 320, 700 - 210 - 140)},
        {QPoint(-50, -50), 0, QPoint(640, 556 - 210 - 105)},
    };
    for (const auto &[pointer, primary, origin] : cases) {
        EXPECT_EQ(SearchPanelController::panelOrigin(screens, primary, pointer, panel), origin)
            << pointer.x() << "," << pointer.y();
    }
    EXPECT_FALSE(SearchPanelController::panelOrigin({}, 0, QPoint(), panel));
    // A screen smaller than the raised panel: it stays inside the available area.
    const QList<SearchPanelController::Screen> small{
        {QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)}};
    EXPECT_EQ(SearchPanelController::panelOrigin(small, 0, QPoint(10, 10), panel), QPoint(0, 0));
}

TEST(AutomationPermissionAlert, NotAuthorizedOffersTheSettingsAnythingElseOnlyOK)
{
    const auto refused = std::make_exception_ptr(
        TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome")));
    const AutomationPermission::AlertContent mac =
        AutomationPermission::alertContent(refused, BrowserKind::edge, PlatformTexts::macOS());
    // Named after the tab's browser, not the error's.
    EXPECT_EQ(mac.messageText, QStringLiteral("Microsoft Edge is not authorized"));
    EXPECT_EQ(mac.informativeText,
              QStringLiteral("Pelorin needs permission to control Microsoft Edge.\n\nOpen System "
                             "Settings → Privacy & Security → Automation and enable Microsoft "
                             "Edge under Pelorin."));
    EXPECT_EQ(mac.buttons,
              (QStringList{QStringLiteral("Open System Settings"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(mac.offersSettings);
    const AutomationPermission::AlertContent linux = AutomationPermission::alertContent(
        refused, BrowserKind::edge, PlatformTexts::linuxDesktop());
    EXPECT_EQ(linux.messageText, mac.messageText);
    EXPECT_EQ(linux.informativeText.count(QStringLiteral("Microsoft Edge")), 3);
    EXPECT_EQ(linux.buttons.size(), 2);

    const auto scriptFailed = std::make_exception_ptr(TabProviderError::scriptFailed(
        QStringLiteral("org.chromium.Chromium"), QStringLiteral("X")));
    const AutomationPermission::AlertContent other =
        AutomationPermission::alertContent(scriptFailed, BrowserKind::chromium);
    EXPECT_EQ(other.messageText, QStringLiteral("Could not switch to tab"));
    EXPECT_EQ(
        other.informativeText,
        TabProviderError::scriptFailed(QStringLiteral("org.chromium.Chromium"), QStringLiteral("X"))
            .description());
    EXPECT_EQ(other.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_FALSE(other.offersSettings);

    // The settings hook opens nothing until the application sets it.
    AutomationPermission permission;
    permission.openAutomationSettings();
    int opened = 0;
    permission.setOpenSettings([&] { ++opened; });
    permission.openAutomationSettings();
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace pelorin
