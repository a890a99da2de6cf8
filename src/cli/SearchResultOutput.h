#pragma once

#include "cli/ColumnWriter.h"
#include "core/search/SearchResult.h"
#include "core/search/TabSearchIndex.h"

#include <QByteArray>
#include <QList>
#include <span>

namespace pelorin::cli {

// How `rank` and `search` print ranked results: with --json an array of
// {id, score, matchField, matchIndices, tab}; otherwise one line per result,
// "id<TAB>score<TAB>matchField<TAB>indices<TAB>title".
namespace SearchResultOutput {

QByteArray format(const QList<SearchResult> &results, bool json);
// The lines of hits straight from an index, written in parallel.
QByteArray formatLines(std::span<const TabSearchIndex::RankedHit> hits);

// The lines one at a time, for callers that hold results in another form.
class Lines {
public:
    explicit Lines(qsizetype expectedLines);
    void add(const Tab &tab, qint64 score, MatchField field, std::span<const qsizetype> indices);
    QByteArray take() { return writer_.take(); }

private:
    ColumnWriter writer_;
    QString id_; // reused, so no line allocates
};

} // namespace SearchResultOutput

} // namespace pelorin::cli
