#pragma once

#include "core/browsers/Tab.h"
#include "core/browsers/TabFetchFailure.h"

#include <QList>

namespace pelorin {

// The tabs of one refresh, grouped by browser in catalogue order, and the browsers that failed.
struct TabFetchResult {
    QList<Tab> tabs;
    QList<TabFetchFailure> failures;

    friend bool operator==(const TabFetchResult &, const TabFetchResult &) = default;
};

} // namespace pelorin
