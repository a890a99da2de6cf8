#pragma once

#include "core/host/Bookmarks.h"

namespace pelorin {

// Grants as a small JSON record of the folder's absolute path, device and inode. Resolving checks
// that the folder is still there and readable; a different inode at the same path (the folder was
// replaced) makes the grant stale, to be rewritten. Access is a readability check: there is no
// sandbox to open on Linux.
class BookmarkService final : public Bookmarks {
public:
    BookmarkCreation createBookmark(const QString &folder) override;
    BookmarkResolution resolveBookmark(const QByteArray &data) override;
    bool startAccessing(const QString &folder) override;
    void stopAccessing(const QString &folder) override;
};

} // namespace pelorin
