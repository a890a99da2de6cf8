#pragma once

#include "cli/Arguments.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabFetchResult.h"
#include "core/search/TabOrder.h"

#include <QCommandLineOption>
#include <QJsonObject>

namespace pelorin::cli {

// The tabs of every running browser, read through the browser bridge, as the app reads them.
namespace LiveTabs {

TabFetchResult fetch(TabAggregator &aggregator);

QJsonObject toJson(const TabFetchFailure &failure);
// "pelorin-ctl: <browser>: <description>" lines for stderr.
QByteArray failureLines(const QList<TabFetchFailure> &failures);

// --recent: the tabs most recently used first, as the panel orders them when asked to.
QCommandLineOption recentOption();
TabOrder orderOf(const Arguments &args);

} // namespace LiveTabs

} // namespace pelorin::cli
