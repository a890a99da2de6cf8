#pragma once

#include "cli/ColumnWriter.h"
#include "core/search/TabRanking.h"

#include <QByteArray>
#include <span>

namespace pelorin::cli {

// How `rank` and `search` print ranked results: with --json an array of
// {id, score, matchField, matchIndices, windowLabel, tab}, windowLabel null for a tab of a
// browser with one window; otherwise one line per result,
// "id<TAB>score<TAB>matchField<TAB>indices<TAB>title".
namespace SearchResultOutput {

QByteArray format(const TabRanking &ranking, bool json);

// The lines one at a time.
class Lines {
public:
    explicit Lines(qsizetype expectedLines);
    void add(const RankedHit &hit);
    QByteArray take() { return writer_.take(); }

private:
    ColumnWriter writer_;
    QString id_; // reused, so no line allocates
};

} // namespace SearchResultOutput

} // namespace pelorin::cli
