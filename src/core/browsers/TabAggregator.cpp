#include "core/browsers/TabAggregator.h"

#include "core/Log.h"
#include "core/SerialQueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QStringList>
#include <exception>

namespace pelorin {

namespace {

// The state of one fetchAll call. Each provider's answer is taken on the thread that produced
// it, under the lock, rather than handed to the executor first: under load every hop between
// threads waits for a time slice, and the panel waits for the last answer.
struct FetchAllCall {
    TabAggregator::ProviderList running;
    QMutex lock; // guards what the answers fill in below
    QHash<BrowserKind, QList<Tab>> tabsByBrowser;
    QList<TabFetchFailure> failures;
    std::size_t outstanding = 0;
    QPromise<TabFetchResult> promise;

    // Takes one provider's answer; the last one finishes the call.
    void answer(const ProviderOutcome &outcome)
    {
        const QMutexLocker locker(&lock);
        take(outcome);
        if (--outstanding == 0)
            finish();
    }

    void take(const ProviderOutcome &outcome)
    {
        if (const auto *success = std::get_if<ProviderSuccess>(&outcome)) {
            tabsByBrowser[success->browser] += success->tabs;
        } else {
            const auto &failure = std::get<TabFetchFailure>(outcome);
            LOG_ERROR(Log::aggregator(),
                      QStringLiteral("provider %1 failed: %2")
                          .arg(failure.browser.rawValue(), failure.error.debugDescription()));
            failures.append(failure);
        }
    }

    void finish()
    {
        TabFetchResult result;
        for (const auto &provider : running)
            result.tabs += tabsByBrowser.take(provider->browser());
        result.failures = failures;
        LOG_INFO(Log::aggregator(), QStringLiteral("fetchAll result tabs=%1 failures=%2")
                                        .arg(result.tabs.size())
                                        .arg(result.failures.size()));
        promise.addResult(std::move(result));
        promise.finish();
    }
};

QString providerSummary(const TabAggregator::ProviderList &providers,
                        const std::vector<bool> &runningFlags)
{
    QStringList entries;
    for (std::size_t i = 0; i < providers.size(); ++i) {
        entries << providers[i]->browser().rawValue() + u':' +
                       (runningFlags[i] ? QStringLiteral("running") : QStringLiteral("stopped"));
    }
    return entries.join(u',');
}

void startFetchAll(const TabAggregator::ProviderList &providers, const Workspace &workspace,
                   const std::shared_ptr<FetchAllCall> &call)
{
    // One reading of the running applications serves every provider.
    const std::vector<RunningApplication> applications = workspace.runningApplications();
    std::vector<bool> runningFlags;
    runningFlags.reserve(providers.size());
    for (const auto &provider : providers) {
        const bool running = provider->isRunning(applications);
        runningFlags.push_back(running);
        if (running)
            call->running.push_back(provider);
    }
    LOG_INFO(Log::aggregator(), QStringLiteral("fetchAll providers=[%1] running=%2")
                                    .arg(providerSummary(providers, runningFlags))
                                    .arg(call->running.size()));

    if (call->running.empty()) {
        LOG_DEFAULT(Log::aggregator(),
                    QStringLiteral("no running browsers detected — returning empty result"));
        call->promise.addResult(TabFetchResult{});
        call->promise.finish();
        return;
    }

    call->outstanding = call->running.size();
    for (const auto &provider : call->running) {
        TabAggregator::fetch(provider).then(
            QtFuture::Launch::Sync, [call](ProviderOutcome outcome) { call->answer(outcome); });
    }
}

ProviderOutcome failureOutcome(BrowserKind browser, TabProviderError error)
{
    return TabFetchFailure{browser, std::move(error)};
}

} // namespace

TabAggregator::TabAggregator(const Workspace &workspace, ProviderList providers)
    : workspace_(workspace)
    , providers_(std::move(providers))
{
}

// A call in flight still has providers to hear from; their answers must land before it goes.
TabAggregator::~TabAggregator()
{
    const QMutexLocker locker(&inflightLock_);
    for (QFuture<TabFetchResult> &call : inflight_)
        call.waitForFinished();
}

QFuture<TabFetchResult> TabAggregator::fetchAll()
{
    auto call = std::make_shared<FetchAllCall>();
    QFuture<TabFetchResult> future = call->promise.future();
    call->promise.start();
    {
        const QMutexLocker locker(&inflightLock_);
        inflight_.removeIf([](const QFuture<TabFetchResult> &done) { return done.isFinished(); });
        inflight_.append(future);
    }
    executor_.run([providers = providers_, &workspace = workspace_, call] {
        startFetchAll(providers, workspace, call);
    });
    return future;
}

QFuture<ProviderOutcome> TabAggregator::fetch(const std::shared_ptr<TabProvider> &provider)
{
    const BrowserKind browser = provider->browser();
    QElapsedTimer timer;
    timer.start();
    LOG_INFO(Log::provider(), QStringLiteral("fetch start %1").arg(browser.rawValue()));

    QFuture<QList<Tab>> request;
    try {
        request = provider->fetchTabs();
    } catch (...) {
        request = QtFuture::makeExceptionalFuture<QList<Tab>>(std::current_exception());
    }

    // One continuation that takes the whole future: Qt's typed failure handlers mishandle a
    // cancelled parent, so the answer is unpacked here and cancellation handled last.
    return request
        .then(QtFuture::Launch::Sync,
              [browser, timer](QFuture<QList<Tab>> answer) -> ProviderOutcome {
                  const auto genericFailure = [&](const QString &description) {
                      LOG_ERROR(Log::provider(), QStringLiteral("fetch fail %1 %2ms generic=%3")
                                                     .arg(browser.rawValue())
                                                     .arg(timer.elapsed())
                                                     .arg(description));
                      return failureOutcome(
                          browser, TabProviderError::scriptFailed(browser.bundleID(), description));
                  };
                  try {
                      answer.waitForFinished(); // rethrows the provider's failure
                      if (answer.resultCount() == 0)
                          return genericFailure(QStringLiteral("no answer"));
                      const QList<Tab> tabs = answer.result();
                      LOG_INFO(Log::provider(), QStringLiteral("fetch ok %1 tabs=%2 %3ms")
                                                    .arg(browser.rawValue())
                                                    .arg(tabs.size())
                                                    .arg(timer.elapsed()));
                      return ProviderSuccess{browser, tabs};
                  } catch (const TabProviderError &error) {
                      LOG_ERROR(Log::provider(), QStringLiteral("fetch fail %1 %2ms error=%3")
                                                     .arg(browser.rawValue())
                                                     .arg(timer.elapsed())
                                                     .arg(error.debugDescription()));
                      return failureOutcome(browser, error);
                  } catch (const std::exception &exception) {
                      return genericFailure(QString::fromLocal8Bit(exception.what()));
                  } catch (...) {
                      return genericFailure(QStringLiteral("unknown error"));
                  }
              })
        .onCanceled([browser, timer] {
            LOG_INFO(Log::provider(), QStringLiteral("fetch cancelled %1 after %2ms")
                                          .arg(browser.rawValue())
                                          .arg(timer.elapsed()));
            return failureOutcome(browser, TabProviderError::scriptFailed(
                                               browser.bundleID(), QStringLiteral("cancelled")));
        });
}

} // namespace pelorin
