#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace pelorin {

// One tab as the extension reports it.
struct BridgeTab {
    qint64 id = 0;
    QString title;
    QString url;
    // The extension shortened the title or the address (a huge data: URL, say) to keep the
    // listing small; the tab is still the one with this id.
    bool truncated = false;
    bool active = false;  // the selected tab of its window
    bool audible = false; // playing sound, also while muted
    bool muted = false;
    bool pinned = false;
    // When the user last came to the tab (ms since the epoch): it was activated, or, for a
    // window's active tab, its window gained focus.
    std::optional<qint64> lastAccessed;

    // A tab of a listing; nothing without a usable id. What is not of its type, or a time that
    // is negative or no whole number of milliseconds a double holds, is left at its default.
    static std::optional<BridgeTab> fromListing(const QJsonObject &tab);
};

} // namespace pelorin
