#include "core/browsers/TabSession.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace pelorin {

namespace {

TabActivation failed(const Tab &tab, std::exception_ptr error)
{
    return {TabActivation::Outcome::failed, tab, {}, std::move(error), {}};
}

std::exception_ptr unsupported(const Tab &tab)
{
    return std::make_exception_ptr(TabProviderError::scriptFailed(
        tab.browser.bundleID(), QStringLiteral("Pelorin does not support this browser.")));
}

std::shared_ptr<TabProvider> providerOf(const TabAggregator::ProviderList &providers,
                                        const Tab &tab)
{
    const auto provider = std::find_if(
        providers.begin(), providers.end(),
        [&](const std::shared_ptr<TabProvider> &p) { return p->browser() == tab.browser; });
    return provider == providers.end() ? nullptr : *provider;
}

// Runs on the thread where the browser's answer arrives; captures no session, so an answer that
// comes after the session is gone touches nothing of it.
QFuture<TabActivation> activateWith(const TabAggregator::ProviderList &providers, const Tab &tab)
{
    const std::shared_ptr<TabProvider> provider = providerOf(providers, tab);
    if (!provider)
        return QtFuture::makeReadyFuture(failed(tab, unsupported(tab)));
    // The provider stays alive until its answer is in.
    return provider->activate(tab)
        .then(QtFuture::Launch::Sync,
              [tab, keep = provider](QFuture<ActivatedWindow> answer) {
                  try {
                      answer.waitForFinished();
                      // A browser that named no window still brought the tab forward.
                      return TabActivation{TabActivation::Outcome::activated,
                                           tab,
                                           {},
                                           nullptr,
                                           answer.resultCount() > 0 ? answer.result()
                                                                    : ActivatedWindow{}};
                  } catch (...) {
                      return failed(tab, std::current_exception());
                  }
              })
        .onCanceled([tab] {
            return failed(tab, std::make_exception_ptr(
                                   std::runtime_error("The browser did not answer the request.")));
        });
}

} // namespace

TabSession::TabSession(TabAggregator &aggregator, QObject *parent)
    : QObject(parent)
    , aggregator_(aggregator)
{
}

void TabSession::refresh()
{
    if (refreshing_) {
        LOG_DEBUG(Log::aggregator(), QStringLiteral("refresh skipped (already in flight)"));
        return;
    }
    refreshing_ = true;
    // The answer is posted to the application object, which outlives every session, and reaches
    // this one only if it is still there.
    aggregator_.fetchAll().then(QtFuture::Launch::Sync,
                                [self = QPointer<TabSession>(this)](const TabFetchResult &fresh) {
                                    QMetaObject::invokeMethod(
                                        QCoreApplication::instance(),
                                        [self, fresh] {
                                            if (self)
                                                self->refreshDone(fresh);
                                        },
                                        Qt::QueuedConnection);
                                });
}

void TabSession::refreshDone(const TabFetchResult &fresh)
{
    tabs_ = merge(fresh, tabs_);
    refreshing_ = false;
    emit refreshed(fresh);
}

TabFetchResult TabSession::merge(const TabFetchResult &fresh,
                                 const std::optional<TabFetchResult> &last)
{
    if (!last || fresh.failures.isEmpty())
        return fresh;
    QSet<BrowserKind> failed;
    for (const TabFetchFailure &failure : fresh.failures)
        failed.insert(failure.browser);
    TabFetchResult merged = fresh;
    for (const Tab &tab : last->tabs) {
        if (failed.contains(tab.browser))
            merged.tabs.append(tab);
    }
    return merged;
}

QFuture<TabClosing> TabSession::close(const Tab &tab)
{
    const std::shared_ptr<TabProvider> provider = providerOf(aggregator_.providers(), tab);
    QFuture<TabClosing> closing =
        provider ? provider->close(tab)
                       .then(QtFuture::Launch::Sync,
                             [tab, keep = provider](QFuture<void> answer) {
                                 try {
                                     answer.waitForFinished();
                                     return TabClosing{tab, nullptr};
                                 } catch (...) {
                                     return TabClosing{tab, std::current_exception()};
                                 }
                             })
                       .onCanceled([tab] {
                           return TabClosing{tab, std::make_exception_ptr(std::runtime_error(
                                                      "The browser did not answer the request."))};
                       })
                 : QtFuture::makeReadyFuture(TabClosing{tab, unsupported(tab)});
    // The answer comes back through this thread, so that the listing has lost the tab by the time
    // anyone hears it closed.
    auto promise = std::make_shared<QPromise<TabClosing>>();
    promise->start();
    QFuture<TabClosing> delivered = promise->future();
    closing.then(QtFuture::Launch::Sync,
                 [self = QPointer<TabSession>(this), promise](const TabClosing &outcome) {
                     QMetaObject::invokeMethod(
                         QCoreApplication::instance(),
                         [self, promise, outcome] {
                             if (self && outcome.succeeded())
                                 self->forget(outcome.tab);
                             promise->addResult(outcome);
                             promise->finish();
                         },
                         Qt::QueuedConnection);
                 });
    return delivered;
}

void TabSession::forget(const Tab &closed)
{
    if (!tabs_)
        return;
    const QString id = closed.id();
    tabs_->tabs.removeIf([&id](const Tab &tab) { return tab.id() == id; });
}

QFuture<TabActivation> TabSession::activate(const Tab &tab)
{
    QFuture<TabActivation> activation = activateWith(aggregator_.providers(), tab);
    if (!raise_)
        return activation;
    // The raise runs where the desktop's connection lives; the activation's value is not held
    // up by it.
    return activation.then(QtFuture::Launch::Sync,
                           [self = QPointer<TabSession>(this)](const TabActivation &outcome) {
                               if (outcome.succeeded()) {
                                   QMetaObject::invokeMethod(
                                       QCoreApplication::instance(),
                                       [self, window = outcome.window] {
                                           if (self && self->raise_)
                                               self->raise_->raise(window);
                                       },
                                       Qt::QueuedConnection);
                               }
                               return outcome;
                           });
}

QFuture<TabActivation> TabSession::activate(const QString &tabID)
{
    auto promise = std::make_shared<QPromise<TabActivation>>();
    promise->start();
    QFuture<TabActivation> activation = promise->future();
    const auto finish = [promise](TabActivation outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    aggregator_.fetchAll()
        .then(QtFuture::Launch::Sync,
              [providers = aggregator_.providers(), tabID, finish](const TabFetchResult &listing) {
                  const auto found =
                      std::find_if(listing.tabs.begin(), listing.tabs.end(),
                                   [&](const Tab &tab) { return tab.id() == tabID; });
                  if (found == listing.tabs.end()) {
                      finish({TabActivation::Outcome::notFound, {}, listing.failures, nullptr, {}});
                      return;
                  }
                  activateWith(providers, *found)
                      .then(QtFuture::Launch::Sync,
                            [finish, failures = listing.failures](TabActivation outcome) {
                                outcome.listingFailures = failures;
                                finish(std::move(outcome));
                            });
              })
        .onCanceled([finish] {
            finish(
                {TabActivation::Outcome::failed,
                 {},
                 {},
                 std::make_exception_ptr(std::runtime_error("The browsers could not be listed.")),
                 {}});
        });
    return activation;
}

} // namespace pelorin
