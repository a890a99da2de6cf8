#pragma once

#include "core/BoundedCache.h"
#include "core/browsers/BrowserKind.h"
#include "core/host/FileManager.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

// Finds a site's favicon in the Favicons databases of a Chromium-family data folder, profile by
// profile. Answers, "no favicon" included, are cached per browser, profile and host, the ones used
// longest ago forgotten past a bound; a profile's answers are dropped together when its Favicons
// file changes. Callable from any thread.
class ChromiumFaviconStore {
public:
    // `files` lists the profiles and tells when a database changed.
    explicit ChromiumFaviconStore(const FileManager &files);
    virtual ~ChromiumFaviconStore() = default;
    ChromiumFaviconStore(const ChromiumFaviconStore &) = delete;
    ChromiumFaviconStore &operator=(const ChromiumFaviconStore &) = delete;

    // The stored image bytes of the host's favicon (host in lower case), or nothing.
    virtual std::optional<QByteArray> favicon(const QString &host, const QString &dataFolder,
                                              BrowserKind browser);

    // The profile folders of the data folder that hold a Favicons file, in listing order.
    QStringList listProfileDirs(const QString &dataFolder) const;
    // One query of one database; touches no cache.
    static std::optional<QByteArray> querySQLite(const QString &databasePath, const QString &host);

private:
    // What the favicon service in front of the store does not keep is rarely asked again soon:
    // a profile keeps fewer answers than it.
    static constexpr BoundedCache<QString, std::optional<QByteArray>>::Limits profileCacheLimits{
        1'024, 2 * 1024 * 1024};

    struct ProfileCache {
        FileTime dbMtime;
        BoundedCache<QString, std::optional<QByteArray>> hostCache{profileCacheLimits};
    };

    std::optional<QByteArray> lookupOrLoad(const QString &databasePath, BrowserKind browser,
                                           const QString &profileDir, const QString &host);

    const FileManager &files_;
    QMutex lock_;
    // Browser raw value → profile folder name → what is known of its database.
    QHash<QString, QHash<QString, ProfileCache>> cache_;
};

} // namespace pelorin
