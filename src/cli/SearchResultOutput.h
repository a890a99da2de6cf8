#pragma once

#include "core/search/SearchResult.h"

#include <QByteArray>
#include <QList>

namespace pelorin::cli {

// How `rank` and `search` print ranked results: with --json an array of
// {id, score, matchField, matchIndices, tab}; otherwise one line per result,
// "id<TAB>score<TAB>matchField<TAB>indices<TAB>title".
namespace SearchResultOutput {

QByteArray format(const QList<SearchResult> &results, bool json);

} // namespace SearchResultOutput

} // namespace pelorin::cli
