#pragma once

#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabFetchResult.h"

#include <QJsonObject>

namespace pelorin::cli {

// The tabs of every running browser, read through the browser bridge, as the app reads them.
namespace LiveTabs {

TabFetchResult fetch(TabAggregator &aggregator);

QJsonObject toJson(const TabFetchFailure &failure);
// "pelorin-ctl: <browser>: <description>" lines for stderr.
QByteArray failureLines(const QList<TabFetchFailure> &failures);

} // namespace LiveTabs

} // namespace pelorin::cli
