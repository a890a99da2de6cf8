#pragma once

#include "platform/linux/bridge/BridgeWindow.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace pelorin::test {

// The tabs `pelorin-ctl tabs --json` should list for one browser's windows as its bridge reports
// them, in window order then tab order.
QJsonArray expectedTabs(const QString &browser, const QList<BridgeWindow> &windows);

} // namespace pelorin::test
