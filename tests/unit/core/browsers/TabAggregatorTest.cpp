#include "core/browsers/TabAggregator.h"
#include "FakeTabProvider.h"
#include "support/FakeHost.h"
#include "support/RecordingLogSink.h"

#include <QSemaphore>
#include <gtest/gtest.h>
#include <stdexcept>

namespace pelorin {
namespace {

using test::FakeTabProvider;
using test::LogRecord;
using test::RecordingLogSink;

Tab tab(BrowserKind browser, qint64 window, qint64 index)
{
    return Tab{browser,
               window,
               index,
               QStringLiteral("%1 %2.%3").arg(browser.rawValue()).arg(window).arg(index),
               QStringLiteral("https://%1.example/%2").arg(browser.rawValue()).arg(index),
               std::nullopt,
               QString::number(window),
               QString::number(index),
               {}};
}

QStringList ids(const QList<Tab> &tabs)
{
    QStringList result;
    for (const Tab &t : tabs)
        result << t.id();
    return result;
}

class TabAggregatorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeTabProvider> provider(BrowserKind browser, bool running = true)
    {
        auto made = std::make_shared<FakeTabProvider>(browser, running);
        providers.push_back(made);
        return made;
    }

    // Made once, after the providers; it lives until the test ends, as its calls must.
    TabAggregator &aggregator()
    {
        if (!made_) {
            made_ = std::make_unique<TabAggregator>(
                workspace, TabAggregator::ProviderList(providers.begin(), providers.end()));
        }
        return *made_;
    }

    // Waits until every provider was asked and the aggregator is listening for all answers, so
    // that the order in which the test answers is the order in which answers arrive.
    void allAsked() const
    {
        for (const auto &p : providers) {
            if (p->isRunning({})) {
                ASSERT_TRUE(p->waitUntilAsked());
            }
        }
        // A semaphore, not a future: waiting on a future may run the queued task right here.
        QSemaphore reached;
        made_->executor()->start([&reached] { reached.release(); });
        reached.acquire();
    }

    static TabFetchResult await(QFuture<TabFetchResult> future)
    {
        future.waitForFinished();
        return future.result();
    }

    RecordingLogSink log;
    test::FakeWorkspace workspace;
    std::vector<std::shared_ptr<FakeTabProvider>> providers;

private:
    std::unique_ptr<TabAggregator> made_;
};

TEST_F(TabAggregatorTest, NoBrowserRunningAsksNobody)
{
    auto safari = provider(BrowserKind::safari, false);
    auto chrome = provider(BrowserKind::chrome, false);

    const TabFetchResult result = await(aggregator().fetchAll());

    EXPECT_EQ(result, TabFetchResult{});
    EXPECT_EQ(safari->fetchCount, 0);
    EXPECT_EQ(chrome->fetchCount, 0);
}

TEST_F(TabAggregatorTest, TabsFollowProviderOrderNotCompletionOrder)
{
    auto safari = provider(BrowserKind::safari);
    auto chrome = provider(BrowserKind::chrome);
    auto edge = provider(BrowserKind::edge, false);

    QFuture<TabFetchResult> future = aggregator().fetchAll();
    allAsked();
    chrome->succeed({tab(BrowserKind::chrome, 1, 1), tab(BrowserKind::chrome, 2, 1)});
    safari->succeed({tab(BrowserKind::safari, 1, 1), tab(BrowserKind::safari, 1, 2)});
    const TabFetchResult result = await(future);

    EXPECT_EQ(ids(result.tabs),
              (QStringList{"safari|w1|t1", "safari|w1|t2", "chrome|w1|t1", "chrome|w2|t1"}));
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(edge->fetchCount, 0);
}

// A failed fetch is an error in the log, naming its browser; a fetch that worked is none.
TEST_F(TabAggregatorTest, OnlyAFailedFetchIsLoggedAsAnError)
{
    auto chrome = provider(BrowserKind::chrome);
    auto safari = provider(BrowserKind::safari);
    QFuture<TabFetchResult> future = aggregator().fetchAll();
    allAsked();
    chrome->succeed({tab(BrowserKind::chrome, 1, 1)});
    safari->fail(TabProviderError::notAuthorized(QStringLiteral("com.apple.Safari")));
    await(future);

    const QList<LogRecord> errors =
        log.records(QStringLiteral("pelorin.provider"), LogLevel::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("safari"))) << errors[0];
}

TEST_F(TabAggregatorTest, PartialResultWithNotAuthorizedBrowser)
{
    auto safari = provider(BrowserKind::safari);
    auto chrome = provider(BrowserKind::chrome);
    QFuture<TabFetchResult> future = aggregator().fetchAll();
    allAsked();
    safari->fail(TabProviderError::notAuthorized(QStringLiteral("com.apple.Safari")));
    chrome->succeed({tab(BrowserKind::chrome, 1, 1)});
    const TabFetchResult result = await(future);

    EXPECT_EQ(ids(result.tabs), QStringList{"chrome|w1|t1"});
    const QList<TabFetchFailure> expected{
        {BrowserKind::safari, TabProviderError::notAuthorized(QStringLiteral("com.apple.Safari"))}};
    EXPECT_EQ(result.failures, expected);
}

TEST_F(TabAggregatorTest, FailuresInCompletionOrder)
{
    auto safari = provider(BrowserKind::safari);
    auto chrome = provider(BrowserKind::chrome);
    auto brave = provider(BrowserKind::brave);
    QFuture<TabFetchResult> future = aggregator().fetchAll();
    allAsked();
    brave->succeed({});
    chrome->fail(TabProviderError::scriptFailed(QStringLiteral("com.google.Chrome"),
                                                QStringLiteral("first")));
    safari->fail(TabProviderError::scriptFailed(QStringLiteral("com.apple.Safari"),
                                                QStringLiteral("second")));
    const TabFetchResult result = await(future);

    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_EQ(result.failures[0].browser, BrowserKind::chrome);
    EXPECT_EQ(result.failures[0].error.message(), QStringLiteral("first"));
    EXPECT_EQ(result.failures[1].browser, BrowserKind::safari);
    EXPECT_TRUE(result.tabs.isEmpty()) << "a browser with no windows adds no tabs and no failure";
}

TEST_F(TabAggregatorTest, CancelledAndOtherFailuresBecomeScriptFailed)
{
    auto chrome = provider(BrowserKind::chrome);
    auto edge = provider(BrowserKind::edge);
    auto opera = provider(BrowserKind::opera);
    QFuture<TabFetchResult> future = aggregator().fetchAll();
    allAsked();
    chrome->cancel();
    edge->failWith(std::make_exception_ptr(std::runtime_error("socket closed")));
    opera->failWith(std::make_exception_ptr(42));
    const TabFetchResult result = await(future);

    const QList<TabFetchFailure> expected{
        {BrowserKind::chrome, TabProviderError::scriptFailed(QStringLiteral("com.google.Chrome"),
                                                             QStringLiteral("cancelled"))},
        {BrowserKind::edge, TabProviderError::scriptFailed(QStringLiteral("com.microsoft.edgemac"),
                                                           QStringLiteral("socket closed"))},
        {BrowserKind::opera,
         TabProviderError::scriptFailed(QStringLiteral("com.operasoftware.Opera"),
                                        QStringLiteral("unknown error"))},
    };
    EXPECT_EQ(result.failures, expected);

    // A cancelled fetch is not an error in the log; the other two are.
    QStringList errors;
    for (const LogRecord &record : log.records(QStringLiteral("pelorin.provider"), LogLevel::error))
        errors << record.text;
    EXPECT_EQ(errors.filter(QStringLiteral("chrome")), QStringList());
    EXPECT_EQ(errors.filter(QStringLiteral("edge")).size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_EQ(errors.filter(QStringLiteral("opera")).size(), 1) << errors.join(u'\n').toStdString();
}

TEST_F(TabAggregatorTest, TwoProvidersForOneBrowserShareOneEntry)
{
    auto first = provider(BrowserKind::chromium);
    auto safari = provider(BrowserKind::safari);
    auto second = provider(BrowserKind::chromium);
    QFuture<TabFetchResult> future = aggregator().fetchAll();
    allAsked();
    second->succeed({tab(BrowserKind::chromium, 2, 1)});
    safari->succeed({tab(BrowserKind::safari, 1, 1)});
    first->succeed({tab(BrowserKind::chromium, 1, 1)});
    const TabFetchResult result = await(future);

    // Completion order inside the entry, emitted at the first provider's place.
    EXPECT_EQ(ids(result.tabs), (QStringList{"chromium|w2|t1", "chromium|w1|t1", "safari|w1|t1"}));
}

TEST_F(TabAggregatorTest, OverlappingCallsDoNotInterfere)
{
    auto chrome = provider(BrowserKind::chrome);
    TabAggregator &shared = aggregator();
    QFuture<TabFetchResult> first = shared.fetchAll();
    ASSERT_TRUE(chrome->waitUntilAsked());
    chrome->succeed({tab(BrowserKind::chrome, 1, 1)});
    QFuture<TabFetchResult> second = shared.fetchAll();
    ASSERT_TRUE(chrome->waitUntilAsked());
    chrome->succeed({tab(BrowserKind::chrome, 1, 1), tab(BrowserKind::chrome, 1, 2)});

    EXPECT_EQ(await(first).tabs.size(), 1);
    EXPECT_EQ(await(second).tabs.size(), 2);
}

TEST(TabAggregator, ProviderThatThrowsWhenAskedIsAFailure)
{
    class ThrowingProvider final : public TabProvider {
    public:
        BrowserKind browser() const override { return BrowserKind::vivaldi; }
        bool isRunning(const std::vector<RunningApplication> &) const override { return true; }
        QFuture<QList<Tab>> fetchTabs() override { throw std::logic_error("not ready"); }
        QFuture<ActivatedWindow> activate(const Tab &) override
        {
            return QtFuture::makeReadyFuture(ActivatedWindow{});
        }
    };
    const test::FakeWorkspace workspace;
    TabAggregator aggregator(workspace, {std::make_shared<ThrowingProvider>()});
    QFuture<TabFetchResult> future = aggregator.fetchAll();
    future.waitForFinished();
    const QList<TabFetchFailure> expected{
        {BrowserKind::vivaldi, TabProviderError::scriptFailed(QStringLiteral("com.vivaldi.Vivaldi"),
                                                              QStringLiteral("not ready"))}};
    EXPECT_EQ(future.result().failures, expected);
}

} // namespace
} // namespace pelorin
