#pragma once

#include "core/browsers/Tab.h"

#include <QList>
#include <vector>

namespace pelorin {

// How the tabs are listed for an empty query, and which of two equally good hits of a query
// comes first.
enum class TabOrder {
    asListed,        // as the browsers list them: window by window, in tab-strip order
    mostRecentFirst, // the tab the user was on before this one first, like Alt+Tab
};

// The tabs most recently used first, except the one the user is on now (the most recent of
// all), which goes last: the first is the tab they came from. Tabs whose browser gave no time
// follow the others in their own order. Equal times keep their order.
QList<Tab> byRecency(const QList<Tab> &tabs);

// The tabs in that order; `asListed` returns the same list.
QList<Tab> inOrder(const QList<Tab> &tabs, TabOrder order);
// Where each tab of that order is in `tabs`: inOrder() without copying a tab.
std::vector<qsizetype> positionsInOrder(const QList<Tab> &tabs, TabOrder order);

} // namespace pelorin
