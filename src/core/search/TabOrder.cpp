#include "core/search/TabOrder.h"

#include <algorithm>
#include <vector>

namespace pelorin {

QList<Tab> byRecency(const QList<Tab> &tabs)
{
    // Sorted as small keys rather than as tabs: a list of 100,000 tabs is ordered on the panel's
    // thread when the order changes. Equal times keep their places by position.
    struct Key {
        qint64 time;
        qsizetype position;
    };
    std::vector<Key> timed;
    std::vector<qsizetype> untimed;
    timed.reserve(std::size_t(tabs.size()));
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (const std::optional<qint64> &time = tabs.at(i).state.lastAccessed)
            timed.push_back({*time, i});
        else
            untimed.push_back(i);
    }
    std::sort(timed.begin(), timed.end(), [](const Key &a, const Key &b) {
        return a.time != b.time ? a.time > b.time : a.position < b.position;
    });
    QList<Tab> ordered;
    ordered.reserve(tabs.size());
    for (std::size_t i = 1; i < timed.size(); ++i)
        ordered.append(tabs.at(timed[i].position));
    for (const qsizetype position : untimed)
        ordered.append(tabs.at(position));
    if (!timed.empty())
        ordered.append(tabs.at(timed.front().position));
    return ordered;
}

QList<Tab> inOrder(const QList<Tab> &tabs, TabOrder order)
{
    return order == TabOrder::mostRecentFirst ? byRecency(tabs) : tabs;
}

} // namespace pelorin
