#pragma once

#include <QString>

namespace pelorin {

// One tab as the extension reports it.
struct BridgeTab {
    qint64 id = 0;
    QString title;
    QString url;
    // The extension shortened the title or the address (a huge data: URL, say) to keep the
    // listing small; the tab is still the one with this id.
    bool truncated = false;
};

} // namespace pelorin
