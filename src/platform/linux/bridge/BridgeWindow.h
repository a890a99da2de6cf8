#pragma once

#include "platform/linux/bridge/BridgeTab.h"

#include <QList>
#include <QString>

namespace pelorin {

// One browser window as the extension reports it, with the socket of the profile it lives in.
struct BridgeWindow {
    qint64 id = 0;
    // When the window last had focus (ms since the epoch; 0 when never seen focused).
    qint64 focusedAt = 0;
    // 1-based position of the active tab in `tabs`; 0 when none is active.
    qint64 activeTabIndex = 0;
    QList<BridgeTab> tabs;
    QString socketPath;
};

} // namespace pelorin
