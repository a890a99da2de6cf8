#include "core/browsers/FaviconService.h"

#include "core/BoundedCache.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/browsers/DataFolderAccess.h"
#include "core/browsers/FirefoxFaviconStore.h"

#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUrl>
#include <atomic>

namespace pelorin {

namespace {

using Favicon = std::optional<QByteArray>;

using Waiter = std::shared_ptr<QPromise<Favicon>>;

void fulfil(const Waiter &waiter, const Favicon &favicon)
{
    waiter->addResult(favicon);
    waiter->finish();
}

} // namespace

// The answers are written only on the executor but read on the caller's thread too, so a row
// asking again gets a finished future at once instead of a round trip through the executor; the
// lock is held for a cache lookup or insert, never during a lookup. A running lookup is the list
// of callers waiting for it, touched only on the executor: a QFuture takes one continuation only,
// so waiters are promises rather than continuations of one future.
struct FaviconService::State {
    std::optional<Favicon> cached(const QString &key)
    {
        const QMutexLocker locker(&lock);
        if (const Favicon *found = cache.find(key))
            return *found;
        return std::nullopt;
    }

    void remember(const QString &key, const Favicon &favicon)
    {
        // The key and the bookkeeping around it count too: "no favicon" answers are many.
        constexpr qsizetype entryOverhead = 96;
        const qsizetype bytes =
            key.size() * qsizetype(sizeof(QChar)) + (favicon ? favicon->size() : 0) + entryOverhead;
        const QMutexLocker locker(&lock);
        cache.insert(key, favicon, bytes);
    }

    void forget()
    {
        const QMutexLocker locker(&lock);
        cache.clear();
    }

    CacheUse use()
    {
        const QMutexLocker locker(&lock);
        return {cache.size(), cache.bytes()};
    }

    QMutex lock;
    BoundedCache<QString, Favicon> cache{{maxCachedAnswers, maxCachedBytes}};
    QHash<QString, QList<Waiter>> inflight;
    // Requests and lookups submitted but not finished, so teardown knows when all is quiet.
    std::atomic<int> pending{0};
    std::atomic<quint64> generation{0};
};

FaviconService::FaviconService(DataFolderAccess &folders,
                               std::shared_ptr<ChromiumFaviconStore> store,
                               std::shared_ptr<FirefoxFaviconStore> firefoxStore)
    : folders_(folders)
    , store_(std::move(store))
    , firefoxStore_(std::move(firefoxStore))
    , state_(std::make_shared<State>())
{
    lookups_.setObjectName(QStringLiteral("org.pelorin.Pelorin.favicons"));
}

// A request on the executor may start a lookup, and a lookup reports back to the executor: both
// are drained in turn until nothing is left, so no task outlives the folders it reads.
FaviconService::~FaviconService()
{
    while (state_->pending.load() > 0) {
        executor_.pool()->waitForDone();
        lookups_.waitForDone();
    }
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
    QThreadPool *executor = executor_.pool();
    QThreadPool *lookups = &lookups_;
    DataFolderAccess *folders = &folders_;
    ++state_->pending;
    executor->start([state = state_, key, browser, host = *siteHost, folders, store = store_,
                     firefoxStore = firefoxStore_, waiter, executor, lookups] {
        const auto finished = qScopeGuard([&] { --state->pending; });
        // Answered while this call was queued.
        if (const std::optional<Favicon> known = state->cached(key))
            return fulfil(waiter, *known);
        if (const auto running = state->inflight.find(key); running != state->inflight.end())
            return running->append(waiter);

        state->inflight.insert(key, {waiter});
        // The lookup runs on its own pool, so the executor stays free for other keys.
        ++state->pending;
        lookups->start([=] {
            Favicon result;
            folders->readDataFolder(browser, [&](const QString &folder) {
                if (browser == BrowserKind::firefox)
                    result = firefoxStore ? firefoxStore->favicon(host, folder) : std::nullopt;
                else
                    result = store->favicon(host, folder, browser);
            });
            ++state->pending;
            executor->start([state, key, result] {
                state->remember(key, result);
                for (const Waiter &waiting : state->inflight.take(key))
                    fulfil(waiting, result);
                --state->pending;
            });
            --state->pending;
        });
    });
    return future;
}

void FaviconService::invalidate()
{
    state_->forget();
    ++state_->generation;
}

quint64 FaviconService::generation() const
{
    return state_->generation.load();
}

FaviconService::CacheUse FaviconService::cacheUse() const
{
    return state_->use();
}

} // namespace pelorin
