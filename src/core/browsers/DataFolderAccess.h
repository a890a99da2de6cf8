#pragma once

#include "core/browsers/BrowserKind.h"

#include <QString>
#include <functional>

namespace pelorin {

// Where a browser's data may be read: its own data folder when readable, or a folder the user
// granted access to. Background readers (the favicon lookups) ask it from their own threads.
class DataFolderAccess {
public:
    virtual ~DataFolderAccess() = default;

    // Calls `read` on the calling thread with a readable data folder of the browser, holding
    // whatever access the folder needs for the length of the call; false when there is none.
    virtual bool readDataFolder(BrowserKind browser,
                                const std::function<void(const QString &folder)> &read) = 0;
};

} // namespace pelorin
