#include "core/browsers/ChromeHistoryStore.h"

#include "core/Log.h"
#include "core/browsers/SqliteReadOnlyDatabase.h"

#include <QDir>

namespace pelorin {

ChromeHistoryStore::ChromeHistoryStore(const FileManager &files, QString chromeDir)
    : files_(files)
    , chromeDir_(std::move(chromeDir))
{
}

QSet<QString> ChromeHistoryStore::recentURLs(const QString &profileDir, int limit)
{
    const QString path = QDir(chromeDir_).filePath(profileDir + QStringLiteral("/History"));
    const std::optional<FileTime> mtime = files_.modificationTime(path);
    if (!mtime)
        return {};

    {
        const QMutexLocker locker(&lock_);
        const auto cached = cache_.constFind(profileDir);
        if (cached != cache_.cend() && cached->historyMtime == *mtime)
            return cached->urls;
    }

    QSet<QString> urls = loadURLs(path, limit);
    {
        const QMutexLocker locker(&lock_);
        cache_.insert(profileDir, CachedSet{urls, *mtime});
    }
    LOG_INFO(
        Log::provider(),
        QStringLiteral("ChromeHistory loaded profile=%1 urls=%2").arg(profileDir).arg(urls.size()));
    return urls;
}

QSet<QString> ChromeHistoryStore::loadURLs(const QString &databasePath, int limit)
{
    SqliteReadOnlyDatabase database(databasePath);
    if (!database.isOpen()) {
        LOG_ERROR(Log::provider(), QStringLiteral("sqlite3_open failed for %1").arg(databasePath));
        return {};
    }
    if (!database.prepare("SELECT url FROM urls ORDER BY last_visit_time DESC LIMIT ?")) {
        LOG_ERROR(Log::provider(),
                  QStringLiteral("sqlite3_prepare failed for %1").arg(databasePath));
        return {};
    }
    database.bindInt(1, limit);
    QSet<QString> urls;
    urls.reserve(limit);
    while (database.step()) {
        if (std::optional<QString> url = database.text(0))
            urls.insert(std::move(*url));
    }
    return urls;
}

} // namespace pelorin
