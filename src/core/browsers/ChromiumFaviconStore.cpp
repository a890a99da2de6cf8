#include "core/browsers/ChromiumFaviconStore.h"

#include "core/Log.h"
#include "core/browsers/ProfileFolders.h"
#include "core/browsers/SqliteReadOnlyDatabase.h"

#include <QDir>

namespace pelorin {

namespace {

// Root pages first (HTTPS before HTTP), then any HTTPS page, then the rest; widest bitmap first.
constexpr const char *faviconQuery = "SELECT b.image_data, b.width\n"
                                     "FROM favicon_bitmaps b\n"
                                     "JOIN icon_mapping m ON m.icon_id = b.icon_id\n"
                                     "WHERE m.page_url = ?1 OR m.page_url = ?3\n"
                                     "   OR m.page_url LIKE ?2 OR m.page_url LIKE ?4\n"
                                     "ORDER BY (m.page_url = ?1) DESC,\n"
                                     "         (m.page_url = ?3) DESC,\n"
                                     "         (m.page_url LIKE ?2) DESC,\n"
                                     "         b.width DESC\n"
                                     "LIMIT 5";

QString faviconsPath(const QString &dataFolder, const QString &profileDir)
{
    return QDir(dataFolder).filePath(profileDir + QStringLiteral("/Favicons"));
}

} // namespace

ChromiumFaviconStore::ChromiumFaviconStore(const FileManager &files)
    : files_(files)
{
}

std::optional<QByteArray>
ChromiumFaviconStore::favicon(const QString &host, const QString &dataFolder, BrowserKind browser)
{
    if (host.isEmpty())
        return std::nullopt;
    const QStringList profiles = listProfileDirs(dataFolder);
    if (profiles.isEmpty()) {
        LOG_DEFAULT(Log::provider(),
                    QStringLiteral("favicon: no profiles with Favicons DB in %1").arg(dataFolder));
        return std::nullopt;
    }
    for (const QString &profile : profiles) {
        if (auto bytes = lookupOrLoad(faviconsPath(dataFolder, profile), browser, profile, host))
            return bytes;
    }
    return std::nullopt;
}

QStringList ChromiumFaviconStore::listProfileDirs(const QString &dataFolder) const
{
    return profileFoldersHolding(files_, dataFolder, QStringLiteral("Favicons"));
}

std::optional<QByteArray> ChromiumFaviconStore::lookupOrLoad(const QString &databasePath,
                                                             BrowserKind browser,
                                                             const QString &profileDir,
                                                             const QString &host)
{
    const std::optional<FileTime> mtime = files_.modificationTime(databasePath);
    if (!mtime)
        return std::nullopt;

    {
        const QMutexLocker locker(&lock_);
        const auto browserCache = cache_.find(browser.rawValue());
        if (browserCache != cache_.end()) {
            const auto profile = browserCache->find(profileDir);
            if (profile != browserCache->end() && profile->dbMtime == *mtime) {
                if (const auto *entry = profile->hostCache.find(host))
                    return *entry;
            }
        }
    }

    std::optional<QByteArray> bytes = querySQLite(databasePath, host);
    {
        const QMutexLocker locker(&lock_);
        ProfileCache &profile = cache_[browser.rawValue()][profileDir];
        if (profile.dbMtime != *mtime || profile.hostCache.size() == 0) {
            profile.dbMtime = *mtime;
            profile.hostCache.clear();
        }
        constexpr qsizetype entryOverhead = 96;
        profile.hostCache.insert(host, bytes,
                                 host.size() * qsizetype(sizeof(QChar)) +
                                     (bytes ? bytes->size() : 0) + entryOverhead);
    }
    return bytes;
}

std::optional<QByteArray> ChromiumFaviconStore::querySQLite(const QString &databasePath,
                                                            const QString &host)
{
    SqliteReadOnlyDatabase database(databasePath);
    if (!database.isOpen()) {
        LOG_ERROR(Log::provider(),
                  QStringLiteral("favicon sqlite3_open FAIL %1").arg(databasePath));
        return std::nullopt;
    }
    if (!database.prepare(faviconQuery)) {
        LOG_ERROR(Log::provider(),
                  QStringLiteral("favicon sqlite3_prepare FAIL %1").arg(databasePath));
        return std::nullopt;
    }
    // The host is bound, never spliced into the SQL; LIKE's own wildcards in it still apply.
    database.bindText(1, QStringLiteral("https://") + host + u'/');
    database.bindText(2, QStringLiteral("https://") + host + QStringLiteral("/%"));
    database.bindText(3, QStringLiteral("http://") + host + u'/');
    database.bindText(4, QStringLiteral("http://") + host + QStringLiteral("/%"));
    while (database.step()) {
        QByteArray bytes = database.blob(0);
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

} // namespace pelorin
