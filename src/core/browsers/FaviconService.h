#pragma once

#include "core/SerialQueue.h"
#include "core/browsers/Tab.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace pelorin {

class ChromiumFaviconStore;
class FirefoxFaviconStore;
class DataFolderAccess;

// The favicon of a tab's site, looked up once per browser and host and then answered from memory
// ("no favicon" included) until invalidate(), or until it is one of the answers used longest ago
// once the memory holds maxCachedAnswers of them or maxCachedBytes. A known answer comes back as a
// finished future on the caller's thread; otherwise the bookkeeping runs one call at a time on the
// service's own executor, lookups run on the service's lookup pool, and simultaneous requests for
// one key share one lookup. Destroying the service waits for the lookups under way and answers
// their callers.
class FaviconService {
public:
    // Enough for the sites of a few thousand open tabs; a user who browses through ever new
    // sites keeps the recent ones, never all of them.
    static constexpr qsizetype maxCachedAnswers = 2'048;
    static constexpr qsizetype maxCachedBytes = 4 * 1024 * 1024;

    // `firefoxStore` answers for Firefox, `store` for the Chromium family.
    FaviconService(DataFolderAccess &folders, std::shared_ptr<ChromiumFaviconStore> store,
                   std::shared_ptr<FirefoxFaviconStore> firefoxStore = nullptr);
    ~FaviconService();
    FaviconService(const FaviconService &) = delete;
    FaviconService &operator=(const FaviconService &) = delete;

    // The favicon file's bytes as the browser stored them, or nothing. Never fails. Already
    // finished when the answer is known, so a row can draw it at once.
    QFuture<std::optional<QByteArray>> favicon(const Tab &tab);
    // Forgets every answer; lookups already running still store theirs when they finish.
    void invalidate();
    // Grows with every invalidate(): whoever keeps something made from the answers (decoded
    // images) drops it when this moves. Any thread.
    quint64 generation() const;

    struct CacheUse {
        qsizetype answers = 0;
        qsizetype bytes = 0;
    };
    // What the answers in memory weigh now. Any thread.
    CacheUse cacheUse() const;

    // The lower-case host of an http(s) URL, or nothing.
    static std::optional<QString> host(const QString &url);

private:
    struct State;

    DataFolderAccess &folders_;
    std::shared_ptr<ChromiumFaviconStore> store_;
    std::shared_ptr<FirefoxFaviconStore> firefoxStore_;
    std::shared_ptr<State> state_;
    SerialQueue executor_;
    QThreadPool lookups_;
};

} // namespace pelorin
