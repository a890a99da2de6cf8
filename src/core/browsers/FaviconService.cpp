#include "core/browsers/FaviconService.h"

#include "core/SerialQueue.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/permissions/BrowserDataAccess.h"

#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

namespace pelorin {

namespace {

using Favicon = std::optional<QByteArray>;

// The services' executor. Never destroyed, so a lookup that outlives its service still has
// somewhere to report.
SerialQueue &executor()
{
    static SerialQueue *const queue = new SerialQueue;
    return *queue;
}

using Waiter = std::shared_ptr<QPromise<Favicon>>;

void fulfil(const Waiter &waiter, const Favicon &favicon)
{
    waiter->addResult(favicon);
    waiter->finish();
}

} // namespace

// The answers are written only on the executor but read on the caller's thread too, so a row
// asking again gets a finished future at once instead of a round trip through the executor; the
// lock is held for a hash lookup or insert, never during a lookup. A running lookup is the list of
// callers waiting for it, touched only on the executor: a QFuture takes one continuation only, so
// waiters are promises rather than continuations of one future.
struct FaviconService::State {
    std::optional<Favicon> cached(const QString &key) const
    {
        const QMutexLocker locker(&lock);
        if (const auto found = cache.constFind(key); found != cache.cend())
            return *found;
        return std::nullopt;
    }

    void remember(const QString &key, const Favicon &favicon)
    {
        const QMutexLocker locker(&lock);
        cache.insert(key, favicon);
    }

    void forget()
    {
        const QMutexLocker locker(&lock);
        cache.clear();
    }

    mutable QMutex lock;
    QHash<QString, Favicon> cache;
    QHash<QString, QList<Waiter>> inflight;
};

FaviconService::FaviconService(BrowserDataAccess &dataAccess,
                               std::shared_ptr<ChromiumFaviconStore> store)
    : dataAccess_(dataAccess)
    , store_(std::move(store))
    , state_(std::make_shared<State>())
{
}

std::optional<QString> FaviconService::host(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    const QString host = parsed.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

QFuture<Favicon> FaviconService::favicon(const Tab &tab)
{
    const BrowserKind browser = tab.browser;
    const std::optional<QString> siteHost =
        browser.supportsLocalFavicons() ? host(tab.url) : std::nullopt;
    if (!siteHost)
        return QtFuture::makeReadyFuture(Favicon());
    const QString key = browser.rawValue() + u':' + *siteHost;
    if (const std::optional<Favicon> known = state_->cached(key))
        return QtFuture::makeReadyFuture(*known);

    auto waiter = std::make_shared<QPromise<Favicon>>();
    waiter->start();
    QFuture<Favicon> future = waiter->future();
    BrowserDataAccess *dataAccess = &dataAccess_;
    executor().pool()->start(
        [state = state_, key, browser, host = *siteHost, dataAccess, store = store_, waiter] {
            // Answered while this call was queued.
            if (const std::optional<Favicon> known = state->cached(key))
                return fulfil(waiter, *known);
            if (const auto running = state->inflight.find(key); running != state->inflight.end())
                return running->append(waiter);

            state->inflight.insert(key, {waiter});
            // The lookup runs on the shared pool, so the executor stays free for other keys.
            QThreadPool::globalInstance()->start([=] {
                const std::optional<Favicon> found =
                    dataAccess->withAccess(browser, [&](const QString &folder) {
                        return store->favicon(host, folder, browser);
                    });
                const Favicon result = found ? *found : Favicon();
                executor().pool()->start([state, key, result] {
                    state->remember(key, result);
                    for (const Waiter &waiting : state->inflight.take(key))
                        fulfil(waiting, result);
                });
            });
        });
    return future;
}

void FaviconService::invalidate()
{
    state_->forget();
}

} // namespace pelorin
