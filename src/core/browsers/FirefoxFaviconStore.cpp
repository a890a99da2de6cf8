#include "core/browsers/FirefoxFaviconStore.h"

#include "core/Log.h"
#include "core/browsers/ProfileFolders.h"
#include "core/browsers/SqliteReadOnlyDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelorin {

namespace {

// Prefixes are compared with substr rather than LIKE, so that a host's own characters are never
// read as wildcards. ?1/?3 are the https/http root pages and also the site prefixes, ?2/?4 the
// https/http prefixes of the host on another port (the lookup knows the host only). Firefox
// stores an SVG with width 65535: it comes after every real bitmap.
constexpr const char *pageIconQuery =
    "SELECT i.data FROM moz_pages_w_icons p\n"
    "JOIN moz_icons_to_pages ip ON ip.page_id = p.id\n"
    "JOIN moz_icons i ON i.id = ip.icon_id\n"
    "WHERE substr(p.page_url, 1, length(?1)) = ?1 OR substr(p.page_url, 1, length(?3)) = ?3\n"
    "   OR substr(p.page_url, 1, length(?2)) = ?2 OR substr(p.page_url, 1, length(?4)) = ?4\n"
    "ORDER BY (p.page_url = ?1) DESC, (p.page_url = ?3) DESC,\n"
    "         (substr(p.page_url, 1, length(?1)) = ?1) DESC,\n"
    "         (i.width = 65535) ASC, i.width DESC\n"
    "LIMIT 5";

// The site's root icon (its /favicon.ico), which Firefox keeps for the origin, not per page.
constexpr const char *rootIconQuery =
    "SELECT data FROM moz_icons\n"
    "WHERE root = 1 AND (substr(icon_url, 1, length(?1)) = ?1 OR substr(icon_url, 1, length(?3)) = "
    "?3\n"
    "                 OR substr(icon_url, 1, length(?2)) = ?2 OR substr(icon_url, 1, length(?4)) = "
    "?4)\n"
    "ORDER BY (substr(icon_url, 1, length(?1)) = ?1) DESC, (width = 65535) ASC, width DESC\n"
    "LIMIT 5";

QString faviconsPath(const QString &dataFolder, const QString &profileDir)
{
    return QDir(dataFolder).filePath(profileDir + QStringLiteral("/favicons.sqlite"));
}

QString logOf(const QString &database)
{
    return database + QStringLiteral("-wal");
}

std::optional<QByteArray> firstImage(SqliteReadOnlyDatabase &database, const char *sql,
                                     const QString &host)
{
    if (!database.prepare(sql))
        return std::nullopt;
    database.bindText(1, QStringLiteral("https://") + host + u'/');
    database.bindText(2, QStringLiteral("https://") + host + u':');
    database.bindText(3, QStringLiteral("http://") + host + u'/');
    database.bindText(4, QStringLiteral("http://") + host + u':');
    while (database.step()) {
        QByteArray bytes = database.blob(0);
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

} // namespace

FirefoxFaviconStore::FirefoxFaviconStore(const FileManager &files,
                                         std::unique_ptr<PrivateCopyFolder> copies,
                                         qint64 longestCopy)
    : files_(files)
    , copies_(std::move(copies))
    , longestCopy_(longestCopy)
{
}

std::optional<QByteArray> FirefoxFaviconStore::favicon(const QString &host,
                                                       const QString &dataFolder)
{
    if (host.isEmpty() || cancelled_.load())
        return std::nullopt;
    const QStringList profiles = listProfileDirs(dataFolder);
    const QMutexLocker locker(&lock_);
    for (const QString &profile : profiles) {
        if (cancelled_.load())
            return std::nullopt;
        Snapshot *snapshot = currentSnapshot(faviconsPath(dataFolder, profile));
        if (!snapshot)
            continue;
        std::optional<QByteArray> answer;
        if (const auto *known = snapshot->hostCache.find(host)) {
            answer = *known;
        } else {
            answer = querySQLite(snapshot->copyPath, host);
            snapshot->hostCache.insert(host, answer,
                                       host.size() * 2 + (answer ? answer->size() : 0));
        }
        if (answer)
            return answer;
    }
    return std::nullopt;
}

QStringList FirefoxFaviconStore::listProfileDirs(const QString &dataFolder) const
{
    return profileFoldersHolding(files_, dataFolder, QStringLiteral("favicons.sqlite"));
}

FirefoxFaviconStore::FileState FirefoxFaviconStore::stateOf(const QString &path) const
{
    if (files_.fileKind(path) != FileKind::file)
        return {};
    return {files_.modificationTime(path), QFileInfo(path).size()};
}

FirefoxFaviconStore::Snapshot *FirefoxFaviconStore::currentSnapshot(const QString &original)
{
    const FileState database = stateOf(original);
    if (database.size < 0)
        return nullptr;
    const FileState log = stateOf(logOf(original));
    auto found = snapshots_.find(original);
    if (found != snapshots_.end() && found->database == database && found->log == log)
        return found->refused ? nullptr : &*found;

    if (found == snapshots_.end()) {
        const std::optional<QString> copies = copies_->path();
        if (!copies)
            return nullptr;
        const QString folder = QDir(*copies).filePath(QString::number(snapshots_.size()));
        if (!QDir().mkpath(folder))
            return nullptr;
        found = snapshots_.insert(
            original, Snapshot{{}, {}, QDir(folder).filePath(QStringLiteral("favicons.sqlite"))});
    }
    Snapshot &snapshot = *found;
    // The shared-memory index belongs to the log it was built for; SQLite makes a new one.
    for (const QString &stale :
         {snapshot.copyPath, logOf(snapshot.copyPath), snapshot.copyPath + QStringLiteral("-shm")})
        QFile::remove(stale);
    snapshot.hostCache.clear();
    snapshot.database = {};
    snapshot.refused = false;
    if (!copyInto(snapshot, original, database, log)) {
        for (const QString &partial : {snapshot.copyPath, logOf(snapshot.copyPath)})
            QFile::remove(partial);
        return nullptr;
    }
    ++copiesMade_;
    snapshot.database = database;
    snapshot.log = log;
    return &snapshot;
}

bool FirefoxFaviconStore::copyInto(Snapshot &snapshot, const QString &original,
                                   const FileState &database, const FileState &log)
{
    using Outcome = PrivateCopyFolder::Outcome;
    PrivateCopyFolder::Copy copied = copies_->copy(original, snapshot.copyPath, longestCopy_);
    // The two files together are held to the limit.
    if (copied.outcome == Outcome::copied && log.size >= 0)
        copied =
            copies_->copy(logOf(original), logOf(snapshot.copyPath), longestCopy_ - copied.size);
    switch (copied.outcome) {
    case Outcome::copied:
        return true;
    case Outcome::cancelled:
        break;
    case Outcome::refused:
        // Not tried again, nor said again, until the originals change.
        LOG_ERROR(Log::provider(), QStringLiteral("favicon: %1").arg(copied.problem));
        snapshot.database = database;
        snapshot.log = log;
        snapshot.refused = true;
        break;
    case Outcome::failed:
        LOG_ERROR(Log::provider(), QStringLiteral("favicon: %1").arg(copied.problem));
        break;
    }
    return false;
}

std::optional<QByteArray> FirefoxFaviconStore::querySQLite(const QString &databasePath,
                                                           const QString &host)
{
    SqliteReadOnlyDatabase database(databasePath, SqliteReadOnlyDatabase::Source::privateCopy);
    if (!database.isOpen()) {
        LOG_ERROR(Log::provider(),
                  QStringLiteral("favicon sqlite3_open FAIL %1").arg(databasePath));
        return std::nullopt;
    }
    if (auto bytes = firstImage(database, pageIconQuery, host))
        return bytes;
    return firstImage(database, rootIconQuery, host);
}

int FirefoxFaviconStore::copiesMade() const
{
    const QMutexLocker locker(&lock_);
    return copiesMade_;
}

void FirefoxFaviconStore::cancel()
{
    cancelled_.store(true);
    copies_->cancel();
}

} // namespace pelorin
