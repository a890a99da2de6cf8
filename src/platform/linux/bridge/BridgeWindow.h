#pragma once

#include "platform/linux/bridge/BridgeTab.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// A window named across every profile of a browser. Each profile's extension counts its window
// and tab ids from 1, so two profiles running at once use the same ones; the native host each
// reported through tells them apart. Written "<host pid>.<window id>".
struct BridgeWindowID {
    qint64 hostPid = 0;
    qint64 windowId = 0;

    QString text() const;
    // Nothing unless `text` is two positive whole numbers joined by a dot.
    static std::optional<BridgeWindowID> parse(QStringView text);

    friend bool operator==(const BridgeWindowID &, const BridgeWindowID &) = default;
};

// One browser window as the extension reports it, with the socket of the profile it lives in.
struct BridgeWindow {
    qint64 id = 0;
    // When the window last had focus (ms since the epoch; 0 when never seen focused).
    qint64 focusedAt = 0;
    // 1-based position of the active tab in `tabs`; 0 when none is active.
    qint64 activeTabIndex = 0;
    QList<BridgeTab> tabs;
    QString socketPath;
    // The native host behind `socketPath`.
    qint64 hostPid = 0;

    BridgeWindowID qualifiedID() const { return {hostPid, id}; }
};

} // namespace pelorin
