#pragma once

#include "core/BoundedCache.h"
#include "core/host/FileManager.h"
#include "core/host/PrivateCopyFolder.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace pelorin {

// Finds a site's favicon in the favicons.sqlite databases of Firefox's profiles. A running Firefox
// keeps them locked, and an immutable open would miss what is still in the write-ahead log, so
// each database is read from a private copy of it and its log, in a folder only this user can
// enter. A copy is made again when the original's size or time (or its log's) changes; the
// originals are only ever read. Only a database (with its log) of at most `longestCopy` bytes
// is copied, and only when it is a regular file of this user's, not a link: a database refused
// is not tried again, nor logged again, until it changes. Answers, "no favicon" included, are
// cached per profile and host until its copy is renewed. Callable from any thread.
class FirefoxFaviconStore {
public:
    // Far above what Firefox keeps (tens of megabytes): a larger file is not a favicon store to
    // copy on every change, to a temporary folder that may live in memory.
    static constexpr qint64 defaultLongestCopy = qint64(128) << 20;

    // `files` lists the profiles and tells when a database changed; the copies go to `copies`.
    FirefoxFaviconStore(const FileManager &files, std::unique_ptr<PrivateCopyFolder> copies,
                        qint64 longestCopy = defaultLongestCopy);
    virtual ~FirefoxFaviconStore() = default;
    FirefoxFaviconStore(const FirefoxFaviconStore &) = delete;
    FirefoxFaviconStore &operator=(const FirefoxFaviconStore &) = delete;

    // The stored image bytes of the host's favicon (host in lower case), or nothing; profiles in
    // listing order.
    virtual std::optional<QByteArray> favicon(const QString &host, const QString &dataFolder);

    // The profile folders of the data folder that hold a favicons.sqlite file.
    QStringList listProfileDirs(const QString &dataFolder) const;
    // One query of one database (a private copy), touching no cache: the pages of the site, its
    // root page first, the widest bitmap first (an SVG only when there is no bitmap), then the
    // site's root icon.
    static std::optional<QByteArray> querySQLite(const QString &databasePath, const QString &host);

    // How many copies were made; for tests that check a copy is reused.
    int copiesMade() const;

    // Ends a copy under way and answers nothing from now on: at quit, so that nobody waits for
    // a copy to end. Any thread.
    void cancel();

private:
    struct FileState {
        std::optional<FileTime> time;
        qint64 size = -1;
        bool operator==(const FileState &) const = default;
    };
    // As the Chromium store's: the favicon service in front keeps the answers asked again soon.
    static constexpr BoundedCache<QString, std::optional<QByteArray>>::Limits hostCacheLimits{
        1'024, 2 * 1024 * 1024};

    struct Snapshot {
        FileState database;
        FileState log;
        QString copyPath;
        BoundedCache<QString, std::optional<QByteArray>> hostCache{hostCacheLimits};
        // The states above are those of originals that were refused, not of a copy.
        bool refused = false;
    };

    FileState stateOf(const QString &path) const;
    // The private copy of `original`, renewed when the original changed; nothing when it cannot be
    // copied.
    Snapshot *currentSnapshot(const QString &original);

    // Copies the database `original` and its log (when `log` says there is one) to `snapshot`;
    // false when they are not both there. A refusal is remembered with the originals' states.
    bool copyInto(Snapshot &snapshot, const QString &original, const FileState &database,
                  const FileState &log);

    const FileManager &files_;
    const std::unique_ptr<PrivateCopyFolder> copies_;
    const qint64 longestCopy_;
    std::atomic<bool> cancelled_{false};
    mutable QMutex lock_;
    // Original database path → its private copy.
    QHash<QString, Snapshot> snapshots_;
    int copiesMade_ = 0;
};

} // namespace pelorin
