#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorin {

// What resolving stored grant bytes gave: the folder and whether the bytes need refreshing, or why
// they could not be resolved.
struct BookmarkResolution {
    std::optional<QString> location;
    bool isStale = false;
    QString error; // set when there is no location
};

// Grant bytes for a folder, or why none could be made.
struct BookmarkCreation {
    std::optional<QByteArray> data;
    QString error; // set when there are no bytes
};

// Lasting, read-only grants of access to a folder the user chose. The bytes are the platform's
// own; callers store them unchanged and never look inside. Main thread only, except the
// start/stop pair, which any thread may call around one use of the folder.
class Bookmarks {
public:
    virtual ~Bookmarks() = default;

    virtual BookmarkCreation createBookmark(const QString &folder) = 0;
    virtual BookmarkResolution resolveBookmark(const QByteArray &data) = 0;
    // Whether the folder may be read now; each successful start is paired with a stop.
    virtual bool startAccessing(const QString &folder) = 0;
    virtual void stopAccessing(const QString &folder) = 0;
};

} // namespace pelorin
