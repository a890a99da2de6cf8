#include "core/browsers/TabSession.h"
#include "support/FakeHost.h"
#include "unit/core/browsers/FakeTabProvider.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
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
    made.windowID = QStringLiteral("1");
    made.tabID = QString::number(index);
    return made;
}

QList<Tab> tabs(BrowserKind browser, int count, int from = 1)
{
    QList<Tab> made;
    for (int i = 0; i < count; ++i)
        made.append(tab(browser, from + i));
    return made;
}

TEST(TabSessionMerge, KeepsTheLastTabsOfBrowsersThatFailedThisTime)
{
    const TabFetchFailure chromeFailed{
        BrowserKind::chrome, TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome"))};
    const TabFetchResult last{tabs(BrowserKind::safari, 8, 100) + tabs(BrowserKind::chrome, 5), {}};
    const TabFetchResult fresh{tabs(BrowserKind::safari, 10), {chromeFailed}};

    const TabFetchResult merged = TabSession::merge(fresh, last);
    EXPECT_EQ(merged.tabs, tabs(BrowserKind::safari, 10) + tabs(BrowserKind::chrome, 5));
    EXPECT_EQ(merged.failures, QList<TabFetchFailure>{chromeFailed});

    // No last listing, or no failure: the fresh result as it is (browsers that quit lose their
    // tabs).
    EXPECT_EQ(TabSession::merge(fresh, std::nullopt), fresh);
    const TabFetchResult clean{tabs(BrowserKind::brave, 2), {}};
    EXPECT_EQ(TabSession::merge(clean, last), clean);
    // A failed browser that had nothing before adds nothing; old failures are never kept.
    const TabFetchResult braveFailed{
        {}, {{BrowserKind::brave, TabProviderError::invalidResponse(QStringLiteral("b"))}}};
    EXPECT_EQ(TabSession::merge(braveFailed, merged), braveFailed);
}

TEST(TabSession, ARefreshAskedForWhileOneRunsIsThatOne)
{
    test::FakeWorkspace workspace;
    const auto chrome = std::make_shared<FakeTabProvider>(BrowserKind::chrome);
    TabAggregator aggregator(workspace, {chrome});
    TabSession session(aggregator);
    QSignalSpy refreshed(&session, &TabSession::refreshed);

    EXPECT_FALSE(session.tabs());
    session.refresh();
    ASSERT_TRUE(chrome->waitUntilAsked());
    session.refresh();
    EXPECT_TRUE(session.isRefreshing());
    chrome->succeed(tabs(BrowserKind::chrome, 3));
    ASSERT_TRUE(refreshed.wait(10'000));
    EXPECT_EQ(chrome->fetchCount, 1);
    EXPECT_FALSE(session.isRefreshing());
    ASSERT_TRUE(session.tabs());
    EXPECT_EQ(session.tabs()->tabs, tabs(BrowserKind::chrome, 3));

    // The next one fails: the last tabs stay, the failure is the fresh one.
    session.refresh();
    ASSERT_TRUE(chrome->waitUntilAsked());
    chrome->fail(TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome")));
    ASSERT_TRUE(refreshed.wait(10'000));
    EXPECT_EQ(session.tabs()->tabs, tabs(BrowserKind::chrome, 3));
    EXPECT_EQ(session.tabs()->failures.size(), 1);
    EXPECT_TRUE(refreshed.last().first().value<TabFetchResult>().tabs.isEmpty());
}

// A browser that lists the tabs it was given and activates as the test says.
class ActivatingBrowser final : public TabProvider {
public:
    enum class Answer { succeed, fail, cancel };

    ActivatingBrowser(BrowserKind browser, QList<Tab> listed, Answer answer)
        : browser_(browser)
        , listed_(std::move(listed))
        , answer_(answer)
    {
    }
    BrowserKind browser() const override { return browser_; }
    bool isRunning(const std::vector<RunningApplication> &) const override { return true; }
    QFuture<QList<Tab>> fetchTabs() override { return QtFuture::makeReadyFuture(listed_); }
    QFuture<ActivatedWindow> activate(const Tab &tab) override
    {
        activated << tab;
        const ActivatedWindow window{tab.windowID, tab.title, 4242};
        switch (answer_) {
        case Answer::succeed:
            return QtConcurrent::run([window] { return window; });
        case Answer::fail:
            return QtConcurrent::run([bundleID = browser_.bundleID()]() -> ActivatedWindow {
                throw TabProviderError::scriptFailed(bundleID, QStringLiteral("refused"));
            });
        case Answer::cancel:
            break;
        }
        QPromise<ActivatedWindow> unanswered;
        QFuture<ActivatedWindow> cancelled = unanswered.future();
        unanswered.start();
        cancelled.cancel();
        unanswered.finish();
        return cancelled;
    }

    QFuture<void> close(const Tab &tab) override
    {
        closed << tab;
        switch (answer_) {
        case Answer::succeed:
            return QtConcurrent::run([] {});
        case Answer::fail:
            return QtConcurrent::run([bundleID = browser_.bundleID()] {
                throw TabProviderError::scriptFailed(bundleID, QStringLiteral("refused"));
            });
        case Answer::cancel:
            break;
        }
        QPromise<void> unanswered;
        QFuture<void> cancelled = unanswered.future();
        unanswered.start();
        cancelled.cancel();
        unanswered.finish();
        return cancelled;
    }

    QList<Tab> activated;
    QList<Tab> closed;

private:
    BrowserKind browser_;
    QList<Tab> listed_;
    Answer answer_;
};

TEST(TabSession, AClosedTabLeavesTheListingAtOnceAndARefusedOneStays)
{
    using Answer = ActivatingBrowser::Answer;
    const struct {
        const char *name;
        Answer answer;
        QString description;
    } cases[] = {
        {"closed", Answer::succeed, {}},
        {"refused", Answer::fail,
         TabProviderError::scriptFailed(BrowserKind(BrowserKind::brave).bundleID(),
                                        QStringLiteral("refused"))
             .description()},
        {"no answer", Answer::cancel, QStringLiteral("The browser did not answer the request.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeWorkspace workspace;
        const QList<Tab> listed = tabs(BrowserKind::brave, 3);
        const auto brave =
            std::make_shared<ActivatingBrowser>(BrowserKind::brave, listed, c.answer);
        TabAggregator aggregator(workspace, {brave});
        TabSession session(aggregator);
        QSignalSpy refreshed(&session, &TabSession::refreshed);
        session.refresh();
        ASSERT_TRUE(refreshed.wait(10'000));

        QFuture<TabClosing> closing = session.close(listed[1]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isFinished(); }));
        ASSERT_EQ(closing.resultCount(), 1);
        EXPECT_EQ(closing.result().tab, listed[1]);
        EXPECT_EQ(closing.result().failureDescription(), c.description);
        EXPECT_EQ(brave->closed, (QList<Tab>{listed[1]}));
        // By the time the answer is heard, the listing has lost the tab, or kept it.
        const QList<Tab> left =
            closing.result().succeeded() ? QList<Tab>{listed[0], listed[2]} : listed;
        EXPECT_EQ(session.tabs()->tabs, left);
    }
}

TEST(TabSession, AnActivationsEndIsAValueWhateverTheBrowserDid)
{
    using Answer = ActivatingBrowser::Answer;
    struct Case {
        const char *name;
        Answer answer;
        TabActivation::Outcome outcome;
        QString description;
    };
    const QList<Case> cases{
        {"activated", Answer::succeed, TabActivation::Outcome::activated, {}},
        {"refused", Answer::fail, TabActivation::Outcome::failed,
         TabProviderError::scriptFailed(BrowserKind(BrowserKind::brave).bundleID(),
                                        QStringLiteral("refused"))
             .description()},
        {"no answer", Answer::cancel, TabActivation::Outcome::failed,
         QStringLiteral("The browser did not answer the request.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeWorkspace workspace;
        const Tab chosen = tab(BrowserKind::brave, 2);
        const auto brave =
            std::make_shared<ActivatingBrowser>(BrowserKind::brave, QList<Tab>{chosen}, c.answer);
        TabAggregator aggregator(workspace, {brave});
        TabSession session(aggregator);
        QFuture<TabActivation> activation = session.activate(chosen);
        activation.waitForFinished();
        ASSERT_EQ(activation.resultCount(), 1);
        const TabActivation result = activation.result();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.tab, chosen);
        EXPECT_EQ(result.failureDescription(), c.description);
        EXPECT_EQ(brave->activated, QList<Tab>{chosen});
        if (result.succeeded()) {
            EXPECT_EQ(result.window, (ActivatedWindow{chosen.windowID, chosen.title, 4242}));
        }
    }
}

// Records what it was asked to raise, and on which thread.
struct RecordingRaise final : BrowserWindowRaise {
    bool raise(const ActivatedWindow &window) override
    {
        raised << window;
        onMainThread = QThread::currentThread() == qApp->thread();
        return true;
    }
    QList<ActivatedWindow> raised;
    bool onMainThread = false;
};

TEST(TabSession, TheDesktopRaisesTheWindowAnActivationNamedOnTheMainThread)
{
    test::FakeWorkspace workspace;
    const Tab chosen = tab(BrowserKind::brave, 2);
    const auto brave = std::make_shared<ActivatingBrowser>(BrowserKind::brave, QList<Tab>{chosen},
                                                           ActivatingBrowser::Answer::succeed);
    const auto refusing = std::make_shared<ActivatingBrowser>(BrowserKind::edge, QList<Tab>{},
                                                              ActivatingBrowser::Answer::fail);
    TabAggregator aggregator(workspace, {brave, refusing});
    TabSession session(aggregator);
    RecordingRaise raise;
    session.raiseWindowsWith(raise);

    QFuture<TabActivation> activation = session.activate(chosen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !raise.raised.isEmpty(); }));
    EXPECT_TRUE(activation.result().succeeded());
    EXPECT_EQ(raise.raised, (QList<ActivatedWindow>{{chosen.windowID, chosen.title, 4242}}));
    EXPECT_TRUE(raise.onMainThread);

    // A failed activation raises nothing.
    QFuture<TabActivation> refused = session.activate(tab(BrowserKind::edge, 1));
    refused.waitForFinished();
    QTest::qWait(50);
    EXPECT_FALSE(refused.result().succeeded());
    EXPECT_EQ(raise.raised.size(), 1);
}

TEST(TabSession, ActivatingByIdentityFindsTheTabInAFreshListing)
{
    test::FakeWorkspace workspace;
    const auto brave = std::make_shared<ActivatingBrowser>(
        BrowserKind::brave, tabs(BrowserKind::brave, 3), ActivatingBrowser::Answer::succeed);
    const auto chrome = std::make_shared<FakeTabProvider>(BrowserKind::chrome);
    TabAggregator aggregator(workspace, {brave, chrome});
    TabSession session(aggregator);

    // Chrome fails to list: it is reported along with the outcome, as it might hold the tab.
    const TabFetchFailure chromeFailed{
        BrowserKind::chrome, TabProviderError::notAuthorized(QStringLiteral("com.google.Chrome"))};
    QFuture<TabActivation> found = session.activate(tab(BrowserKind::brave, 2).id());
    ASSERT_TRUE(chrome->waitUntilAsked());
    chrome->fail(chromeFailed.error);
    found.waitForFinished();
    EXPECT_EQ(found.result().outcome, TabActivation::Outcome::activated);
    EXPECT_EQ(found.result().tab, tab(BrowserKind::brave, 2));
    EXPECT_EQ(found.result().listingFailures, QList<TabFetchFailure>{chromeFailed});
    EXPECT_EQ(brave->activated, QList<Tab>{tab(BrowserKind::brave, 2)});

    QFuture<TabActivation> missing = session.activate(QStringLiteral("brave|w1|t99"));
    ASSERT_TRUE(chrome->waitUntilAsked());
    chrome->succeed({});
    missing.waitForFinished();
    EXPECT_EQ(missing.result().outcome, TabActivation::Outcome::notFound);
    EXPECT_FALSE(missing.result().tab);
    EXPECT_EQ(brave->activated.size(), 1) << "nothing asked of any browser";
}

TEST(TabSession, ABrowserWithoutAProviderIsAFailureNotACrash)
{
    test::FakeWorkspace workspace;
    TabAggregator aggregator(workspace, {});
    TabSession session(aggregator);
    QFuture<TabActivation> activation = session.activate(tab(BrowserKind::vivaldi, 1));
    ASSERT_TRUE(activation.isFinished());
    EXPECT_EQ(activation.result().outcome, TabActivation::Outcome::failed);
    EXPECT_FALSE(activation.result().failureDescription().isEmpty());
}

} // namespace
} // namespace pelorin
