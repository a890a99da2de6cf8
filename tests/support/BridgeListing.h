#pragma once

#include "platform/linux/bridge/BridgeWindow.h"

#include <QList>

namespace pelorin::test {

// The tab with this id in a bridge listing, or null.
const BridgeTab *findTab(const QList<BridgeWindow> &windows, qint64 id);
// Every tab id of a listing, in ascending order.
QList<qint64> tabIdsOf(const QList<BridgeWindow> &windows);

} // namespace pelorin::test
