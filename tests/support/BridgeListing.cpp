#include "support/BridgeListing.h"

#include <algorithm>

namespace pelorin::test {

const BridgeTab *findTab(const QList<BridgeWindow> &windows, qint64 id)
{
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs) {
            if (tab.id == id)
                return &tab;
        }
    }
    return nullptr;
}

QList<qint64> tabIdsOf(const QList<BridgeWindow> &windows)
{
    QList<qint64> ids;
    for (const BridgeWindow &window : windows) {
        for (const BridgeTab &tab : window.tabs)
            ids << tab.id;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace pelorin::test
