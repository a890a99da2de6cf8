#include "ui/SearchPanelController.h"
#include "core/browsers/AppleScriptRunner.h"
#include "support/FakeHost.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/AutomationPermission.h"
#include "ui/FailuresBanner.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"
#include "ui/SpotlightTextField.h"
#include "unit/core/browsers/FakeTabProvider.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUnhandledException>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <stdexcept>

namespace pelorin {
namespace {

using test::FakeTabProvider;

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

// A browser that lists nothing and whose activations and closes fail, or succeed, as the test
// says.
class ActivationProvider final : public TabProvider {
public:
    ActivationProvider(BrowserKind browser, const std::exception_ptr &failure,
                       QList<Tab> &activated, QList<Tab> &closed)
        : browser_(browser)
        , failure_(failure)
        , activated_(activated)
        , closed_(closed)
    {
    }
    BrowserKind browser() const override { return browser_; }
    QFuture<QList<Tab>> fetchTabs() override { return QtFuture::makeReadyFuture(QList<Tab>()); }
    QFuture<ActivatedWindow> activate(const Tab &tab) override
    {
        activated_ << tab;
        return QtConcurrent::run([failure = failure_] {
            if (failure)
                std::rethrow_exception(failure);
            return ActivatedWindow{};
        });
    }
    QFuture<void> close(const Tab &tab) override
    {
        closed_ << tab;
        return QtConcurrent::run([failure = failure_] {
            if (failure)
                std::rethrow_exception(failure);
        });
    }

private:
    BrowserKind browser_;
    const std::exception_ptr &failure_;
    QList<Tab> &activated_;
    QList<Tab> &closed_;
};

class ControllerTest : public ::testing::Test {
protected:
    // With `busy` the refreshes ask the two fake browsers, which answer when the test says;
    // otherwise no browser runs, refreshes finish at once, and activations reach a fake Brave.
    SearchPanelController::Services services(bool busy = true)
    {
        return {busy ? session : idleSession, defaults, windows,
                test::PanelFixture::knownFavicons(), test::PanelFixture::noBrowserIcons()};
    }

    bool waitForRefresh(TabSession &which)
    {
        QSignalSpy refreshed(&which, &TabSession::refreshed);
        return refreshed.wait(10'000);
    }

    std::shared_ptr<FakeTabProvider> chrome =
        std::make_shared<FakeTabProvider>(BrowserKind::chrome);
    std::shared_ptr<FakeTabProvider> brave = std::make_shared<FakeTabProvider>(BrowserKind::brave);
    test::FakeWorkspace workspace;
    TabAggregator aggregator{workspace, {chrome, brave}};
    TabSession session{aggregator};
    std::exception_ptr activationFailure;
    QList<Tab> activated;
    QList<Tab> closed;
    TabAggregator idleAggregator{workspace,
                                 {std::make_shared<ActivationProvider>(
                                     BrowserKind::brave, activationFailure, activated, closed)}};
    TabSession idleSession{idleAggregator};
    test::MemoryUserDefaults defaults;
    ToolkitWindowActivation windows;
};

TEST_F(ControllerTest, AShownPanelListsTheSessionsTabsAndFollowsItsRefreshes)
{
    SearchPanelController controller(services());

    // The launch refresh, while hidden: the panel's list stays as it was.
    session.refresh();
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->succeed(tabs(BrowserKind::chrome, 5));
    brave->succeed(tabs(BrowserKind::brave, 8));
    ASSERT_TRUE(waitForRefresh(session));
    EXPECT_TRUE(controller.viewModel().tabs().isEmpty());

    // Shown: the last tabs at once, then the fresh ones with the failed browser's kept.
    controller.show();
    EXPECT_TRUE(controller.panel().isVisible());
    EXPECT_EQ(controller.viewModel().tabs().size(), 13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isRefreshing(); }));
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->fail(TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome")));
    brave->succeed(tabs(BrowserKind::brave, 10));
    ASSERT_TRUE(waitForRefresh(session));
    // Prepared for ranking on a worker thread, then shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.viewModel().tabs().size() == 15; }));
    EXPECT_EQ(controller.viewModel().tabs(),
              tabs(BrowserKind::brave, 10) + tabs(BrowserKind::chrome, 5));
    EXPECT_EQ(controller.viewModel().failures().size(), 1);

    controller.hide();
    EXPECT_FALSE(controller.panel().isVisible());
}

TEST_F(ControllerTest, ClosingTakesTheRowAtOnceAndARefusalPutsItBackWithTheReason)
{
    SearchPanelController controller(services(false));
    SearchViewModel &viewModel = controller.viewModel();
    // Shown without a showing's refresh, which would replace the test's tabs.
    controller.panel().show();
    viewModel.load({tabs(BrowserKind::brave, 5), {}});
    const auto titleAt = [&](qint64 row) { return viewModel.result(row).tab.title; };

    // Closed at once, twice in a row, without waiting for the browser: the selection stays in
    // its place, on the next row.
    viewModel.select(1);
    ASSERT_TRUE(controller.panel().onCloseSelected(false));
    EXPECT_EQ(viewModel.resultCount(), 4);
    EXPECT_EQ(viewModel.selected()->tab.title, QStringLiteral("brave3"));
    ASSERT_TRUE(controller.panel().onCloseSelected(false));
    EXPECT_EQ(viewModel.resultCount(), 3);
    EXPECT_EQ(viewModel.selected()->tab.title, QStringLiteral("brave4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 2; }));
    EXPECT_EQ(closed, (QList<Tab>{tab(BrowserKind::brave, 2), tab(BrowserKind::brave, 3)}));
    QTest::qWait(50); // their answers come back through the event loop
    EXPECT_EQ(viewModel.resultCount(), 3);
    EXPECT_FALSE(controller.view().failuresBanner().isVisible());

    // A refusal: the row comes back, the banner says which tab and why.
    activationFailure = std::make_exception_ptr(
        TabProviderError::scriptFailed(BrowserKind(BrowserKind::brave).bundleID(),
                                       QStringLiteral("Brave did not answer in time.")));
    viewModel.select(0);
    ASSERT_TRUE(controller.panel().onCloseSelected(false));
    EXPECT_EQ(titleAt(0), QStringLiteral("brave4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewModel.resultCount() == 3; }));
    EXPECT_EQ(titleAt(0), QStringLiteral("brave1"));
    EXPECT_TRUE(controller.view().failuresBanner().isVisible());
    EXPECT_EQ(controller.view().failuresBanner().text(),
              QStringLiteral("\u201cbrave1\u201d did not close: Brave did not answer in time."));

    // Shift+Delete leaves a selection in the query to the field; nothing to close: no row goes.
    controller.view().queryField().setText(QStringLiteral("brave"));
    controller.view().queryField().selectAll();
    EXPECT_FALSE(controller.panel().onCloseSelected(true));
    EXPECT_EQ(viewModel.resultCount(), 3);
    viewModel.setQuery(QStringLiteral("nothing like it"));
    EXPECT_FALSE(controller.panel().onCloseSelected(false));
    // Hiding the panel takes the sentence away.
    controller.hide();
    EXPECT_TRUE(controller.view().failuresBanner().text().isEmpty());

    // A long title is shortened to a whole character.
    TabClosing refused{tab(BrowserKind::brave, 1), activationFailure};
    refused.tab.title = QString(46, u'a') + QStringLiteral("\U0001F600 and more after it");
    EXPECT_TRUE(SearchPanelController::closeFailureText(refused).startsWith(
        QStringLiteral("\u201c") + QString(46, u'a') +
        QStringLiteral("\u2026\u201d did not close")));
}

TEST_F(ControllerTest, AShowingsRefreshWaitsForThePanelsFirstFrame)
{
    SearchPanelController controller(services());
    QSignalSpy firstFrame(&controller.panel(), &SearchPanel::firstFrameShown);

    // The browsers are left alone until the window system has shown the panel.
    controller.show();
    EXPECT_FALSE(session.isRefreshing());
    ASSERT_TRUE(firstFrame.wait(5'000));
    EXPECT_TRUE(session.isRefreshing());
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->succeed({});
    brave->succeed({});
    ASSERT_TRUE(waitForRefresh(session));
    EXPECT_EQ(firstFrame.count(), 1);

    // Hidden before any frame: the refresh still comes, a moment later.
    controller.hide();
    firstFrame.clear();
    controller.show();
    controller.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isRefreshing(); }));
    EXPECT_EQ(firstFrame.count(), 0);
    ASSERT_TRUE(chrome->waitUntilAsked());
    ASSERT_TRUE(brave->waitUntilAsked());
    chrome->succeed({});
    brave->succeed({});
    ASSERT_TRUE(waitForRefresh(session));
}

TEST_F(ControllerTest, EnterHandsTheSelectedTabToTheSessionAndHidesAtOnce)
{
    SearchPanelController controller(services(false));
    QList<BrowserKind> failures;
    controller.setActivationFailureHandler(
        [&](const std::exception_ptr &, BrowserKind browser) { failures << browser; });

    // Enter with no result: nothing happens, the panel stays.
    controller.show();
    controller.panel().onSubmit();
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_TRUE(controller.panel().isVisible());

    Tab chosen = tab(BrowserKind::brave, 3);
    chosen.windowID = QStringLiteral("7");
    controller.viewModel().load({{tab(BrowserKind::brave, 1), chosen}, {}});
    controller.viewModel().moveDown();
    controller.panel().onSubmit();
    EXPECT_FALSE(controller.panel().isVisible());
    EXPECT_EQ(activated, QList<Tab>{chosen});
    // A success shows nothing, now or later.
    QTest::qWait(50);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ControllerTest, AFailedActivationReachesTheAlertOnTheMainThread)
{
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerted.has_value(); }));
    EXPECT_EQ(*alerted, BrowserKind::brave);
    EXPECT_EQ(description,
              TabProviderError::notAuthorized(QStringLiteral("com.brave.Browser")).description());
}

TEST_F(ControllerTest, ACallbackOfAGoneControllerDoesNothing)
{
    std::function<void()> submit;
    activationFailure = std::make_exception_ptr(std::runtime_error("refused"));
    {
        SearchPanelController controller(services(false));
        controller.setActivationFailureHandler(
            [](const std::exception_ptr &, BrowserKind) { ADD_FAILURE() << "no controller"; });
        submit = controller.panel().onSubmit; // a copy outlives the controller
        controller.show();
        controller.viewModel().load({{tab(BrowserKind::brave, 1)}, {}});
        controller.panel().onSubmit(); // its failure arrives after the controller is gone
    }
    submit();
    QTest::qWait(50);
    EXPECT_EQ(activated.size(), 1);
}

TEST_F(ControllerTest, LosingTheFocusHidesOnTheNextTurn)
{
    SearchPanelController controller(services(false));
    controller.show();
    // Before the panel asked for the keyboard, a focus change is the window manager settling.
    emit controller.panel().deactivated();
    QApplication::processEvents();
    EXPECT_TRUE(controller.panel().isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.panel().wasActivatedSinceShown(); }));
    emit controller.panel().deactivated();
    EXPECT_TRUE(controller.panel().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.panel().isVisible(); }));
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
    // On Linux the title says what the text says: the extension is not connected.
    const AutomationPermission::AlertContent linux = AutomationPermission::alertContent(
        refused, BrowserKind::edge, PlatformTexts::linuxDesktop());
    EXPECT_EQ(linux.messageText, QStringLiteral("Microsoft Edge is not connected"));
    EXPECT_TRUE(linux.informativeText.startsWith(
        QStringLiteral("Pelorin reaches Microsoft Edge through its browser extension, which is "
                       "not connected.")));
    EXPECT_EQ(linux.informativeText.count(QStringLiteral("Microsoft Edge")), 3);
    EXPECT_EQ(linux.buttons,
              (QStringList{QStringLiteral("Open Pelorin Settings"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(linux.offersSettings);

    const auto scriptFailed = std::make_exception_ptr(TabProviderError::scriptFailed(
        QStringLiteral("org.chromium.Chromium"), QStringLiteral("X")));
    const AutomationPermission::AlertContent other = AutomationPermission::alertContent(
        scriptFailed, BrowserKind::chromium, PlatformTexts::macOS());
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

TEST(AutomationPermissionAlert, OnLinuxAFailedSwitchNamesTheBrowserNotItsBundleOrAnErrorNumber)
{
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    const auto scriptError = [&](qint64 number, const QString &message) {
        return AppleScriptRunner::mapError(
            {{ScriptErrorKey::number, number}, {ScriptErrorKey::message, message}}, chromium);
    };
    const struct {
        std::exception_ptr error;
        const char *detail;
    } table[] = {
        {std::make_exception_ptr(scriptError(9001, QStringLiteral("This tab is no longer open."))),
         "Chromium: This tab is no longer open."},
        {std::make_exception_ptr(
             scriptError(-1728, QStringLiteral("Chromium got an error: No window 7."))),
         "Chromium: No window 7."},
        // A message of another application's keeps its name.
        {std::make_exception_ptr(
             scriptError(-609, QStringLiteral("Brave got an error: Connection is invalid."))),
         "Chromium: Brave got an error: Connection is invalid."},
        // A number inside the message is part of what it says.
        {std::make_exception_ptr(
             TabProviderError::scriptFailed(chromium, QStringLiteral("Window (2) is gone."))),
         "Chromium: Window (2) is gone."},
        {std::make_exception_ptr(TabProviderError::invalidResponse(chromium)),
         "Chromium: its answer could not be read."},
        // Wrapped by the thread pool it crossed.
        {std::make_exception_ptr(QUnhandledException(
             std::make_exception_ptr(std::runtime_error("the bridge went away")))),
         "Chromium: the bridge went away"},
    };
    for (const auto &entry : table) {
        const AutomationPermission::AlertContent linux = AutomationPermission::alertContent(
            entry.error, BrowserKind::chromium, PlatformTexts::linuxDesktop());
        EXPECT_EQ(linux.messageText, QStringLiteral("Could not switch to tab"));
        EXPECT_EQ(linux.informativeText, QString::fromUtf8(entry.detail));
        EXPECT_EQ(linux.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_FALSE(linux.offersSettings);
        // macOS keeps the error's own description.
        EXPECT_EQ(AutomationPermission::alertContent(entry.error, BrowserKind::chromium,
                                                     PlatformTexts::macOS())
                      .informativeText,
                  AutomationPermission::describe(entry.error));
    }
}

} // namespace
} // namespace pelorin
