#include "core/search/TabOrder.h"

#include <algorithm>

namespace pelorin {

QList<Tab> byRecency(const QList<Tab> &tabs)
{
    QList<Tab> ordered = tabs;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Tab &a, const Tab &b) {
        const std::optional<qint64> &x = a.state.lastAccessed;
        const std::optional<qint64> &y = b.state.lastAccessed;
        if (x && y)
            return *x > *y;
        return x.has_value() && !y.has_value();
    });
    if (!ordered.isEmpty() && ordered.front().state.lastAccessed)
        std::rotate(ordered.begin(), ordered.begin() + 1, ordered.end());
    return ordered;
}

QList<Tab> inOrder(const QList<Tab> &tabs, TabOrder order)
{
    return order == TabOrder::mostRecentFirst ? byRecency(tabs) : tabs;
}

} // namespace pelorin
