#include "core/search/SearchResult.h"

#include "core/search/TabSearchIndex.h"

namespace pelorin {

QList<SearchResult> SearchResult::rank(const QList<Tab> &tabs, const QString &query)
{
    TabSearchIndex index(TabSearchIndex::Queries::one);
    index.setTabs(tabs);
    return index.rank(query).results();
}

size_t qHash(const SearchResult &result, size_t seed) noexcept
{
    seed = qHashMulti(seed, result.tab, result.score, result.matchIndices.size());
    for (const qsizetype position : result.matchIndices)
        seed = qHashMulti(seed, position);
    return qHashMulti(seed, result.matchField, result.windowLabel);
}

} // namespace pelorin
