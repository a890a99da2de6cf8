#pragma once

#include "core/host/FileManager.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

namespace pelorin {

// The URLs each Google Chrome profile visited most recently, read from its History database and
// cached per profile until the file's modification time changes. Callable from any thread.
class ChromeHistoryStore {
public:
    // Reads the profiles below `chromeDir`; `files` tells when a database changed.
    ChromeHistoryStore(const FileManager &files, QString chromeDir);
    ChromeHistoryStore(const ChromeHistoryStore &) = delete;
    ChromeHistoryStore &operator=(const ChromeHistoryStore &) = delete;

    const QString &chromeDir() const { return chromeDir_; }

    // The `limit` most recently visited URLs of the profile folder, exactly as stored; empty when
    // nothing could be read.
    QSet<QString> recentURLs(const QString &profileDir, int limit);

    // Reads the database without touching any cache.
    static QSet<QString> loadURLs(const QString &databasePath, int limit);

private:
    struct CachedSet {
        QSet<QString> urls;
        FileTime historyMtime;
    };

    QMutex lock_;
    QHash<QString, CachedSet> cache_;
    const FileManager &files_;
    const QString chromeDir_;
};

} // namespace pelorin
