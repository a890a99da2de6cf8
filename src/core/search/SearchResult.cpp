#include "core/search/SearchResult.h"

#include "core/search/TabSearchIndex.h"

namespace pelorin {

QList<SearchResult> SearchResult::rank(const QList<Tab> &tabs, const QString &query)
{
    // One index per thread keeps ranking free of shared state; it is rebuilt only when the
    // tab list differs from the last one ranked on this thread.
    thread_local TabSearchIndex index;
    index.setTabs(tabs);
    return index.rank(query);
}

size_t qHash(const SearchResult &result, size_t seed) noexcept
{
    seed = qHashMulti(seed, result.tab, result.score, result.matchIndices.size());
    for (const qsizetype position : result.matchIndices)
        seed = qHashMulti(seed, position);
    return qHashMulti(seed, result.matchField);
}

} // namespace pelorin
