#include "core/search/TabOrder.h"

#include "core/ParallelSlices.h"

#include <algorithm>
#include <numeric>

namespace pelorin {

std::vector<qsizetype> positionsInOrder(const QList<Tab> &tabs, TabOrder order)
{
    std::vector<qsizetype> positions(std::size_t(tabs.size()));
    if (order == TabOrder::asListed) {
        std::iota(positions.begin(), positions.end(), qsizetype(0));
        return positions;
    }
    // Sorted as small keys rather than as tabs. Equal times keep their places by position.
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
    auto out = positions.begin();
    for (std::size_t i = 1; i < timed.size(); ++i)
        *out++ = timed[i].position;
    out = std::copy(untimed.begin(), untimed.end(), out);
    if (!timed.empty())
        *out = timed.front().position;
    return positions;
}

QList<Tab> byRecency(const QList<Tab> &tabs)
{
    return inOrder(tabs, TabOrder::mostRecentFirst);
}

QList<Tab> inOrder(const QList<Tab> &tabs, TabOrder order)
{
    if (order == TabOrder::asListed)
        return tabs;
    const std::vector<qsizetype> positions = positionsInOrder(tabs, order);
    // A copy of a tab touches each of its texts (their counts of owners); across a list too
    // large for the caches most of them are misses, which helpers wait for side by side.
    QList<Tab> ordered(tabs.size());
    Tab *const places = ordered.data();
    constexpr std::size_t tabsPerSlice = 4096;
    inParallelSlices(positions.size(), slicesOf(positions.size(), tabsPerSlice),
                     [&](std::size_t, std::size_t begin, std::size_t end) {
                         for (std::size_t i = begin; i < end; ++i)
                             places[i] = tabs.at(positions[i]);
                     });
    return ordered;
}

} // namespace pelorin
