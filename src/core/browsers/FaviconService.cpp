#include "core/browsers/FaviconService.h"

#include "core/SerialQueue.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/permissions/BrowserDataAccess.h"

#include <QHash>
#include <QThreadPool>
#include <QUrl>

namespace pelorin {

namespace {

using Favicon = std::optional<QByteArray>;

// The services' executor. Never destroyed, so a continuation of a lookup that outlives its service
// still has somewhere to run.
SerialQueue &executor() {
    static SerialQueue *const queue = new SerialQueue;
    return *queue;
}

} // namespace

// Touched only on the executor.
struct FaviconService::State {
    QHash<QString, Favicon> cache;
    QHash<QString, QFuture<Favicon>> inflight;
};

FaviconService::FaviconService(BrowserDataAccess &dataAccess,
                               std::shared_ptr<ChromiumFaviconStore> store)
    : dataAccess_(dataAccess)
    , store_(std::move(store))
    , state_(std::make_shared<State>()) {}

std::optional<QString> FaviconService::host(const QString &url) {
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

QFuture<Favicon> FaviconService::favicon(const Tab &tab) {
    const BrowserKind browser = tab.browser;
    const std::optional<QString> siteHost =
        browser.supportsLocalFavicons() ? host(tab.url) : std::nullopt;
    if (!siteHost)
        return QtFuture::makeReadyFuture(Favicon());
    const QString key = browser.rawValue() + u':' + *siteHost;

    BrowserDataAccess *dataAccess = &dataAccess_;
    std::shared_ptr<ChromiumFaviconStore> store = store_;
    return executor()
        .run([state = state_, key, browser, host = *siteHost, dataAccess,
              store]() -> QFuture<Favicon> {
            if (const auto cached = state->cache.constFind(key); cached != state->cache.cend())
                return QtFuture::makeReadyFuture(*cached);
            if (const auto running = state->inflight.constFind(key);
                running != state->inflight.cend())
                return *running;

            QFuture<Favicon> lookup =
                QtConcurrent::run(QThreadPool::globalInstance(), [=]() -> Favicon {
                    std::optional<Favicon> found =
                        dataAccess->withAccess(browser, [&](const QString &folder) {
                            return store->favicon(host, folder, browser);
                        });
                    return found ? *found : Favicon();
                });
            state->inflight.insert(key, lookup);
            return lookup.then(executor().pool(), [state, key](Favicon result) {
                state->cache.insert(key, result);
                state->inflight.remove(key);
                return result;
            });
        })
        .unwrap();
}

void FaviconService::invalidate() {
    executor().run([state = state_] { state->cache.clear(); });
}

} // namespace pelorin
