#include "cli/SearchResultOutput.h"

#include "cli/Arguments.h"
#include "cli/ColumnWriter.h"
#include "cli/MatchIndices.h"
#include "cli/TabJson.h"
#include "core/ParallelSlices.h"

#include <QJsonArray>
#include <QJsonObject>

namespace pelorin::cli::SearchResultOutput {

namespace {

QJsonObject toJson(const SearchResult &result)
{
    return {
        {QStringLiteral("id"), result.id()},
        {QStringLiteral("score"), result.score},
        {QStringLiteral("matchField"), matchFieldName(result.matchField)},
        {QStringLiteral("matchIndices"), MatchIndices::toJson(result.matchIndices)},
        {QStringLiteral("tab"), TabJson::toJson(result.tab)},
    };
}

} // namespace

QByteArray format(const QList<SearchResult> &results, bool json)
{
    if (json) {
        QJsonArray entries;
        for (const SearchResult &result : results)
            entries.append(toJson(result));
        return toJsonText(QJsonDocument(entries));
    }
    Lines lines(results.size());
    for (const SearchResult &result : results)
        lines.add(result.tab, result.score, result.matchField, result.matchIndices);
    return lines.take();
}

QByteArray formatLines(std::span<const TabSearchIndex::RankedHit> hits)
{
    // `rank` may print thousands of lines: each slice of them is written on its own.
    constexpr std::size_t linesPerSlice = 1024;
    std::vector<QByteArray> slices(slicesOf(hits.size(), linesPerSlice));
    inParallelSlices(
        hits.size(), slices.size(), [&](std::size_t slice, std::size_t begin, std::size_t end) {
            Lines lines(qsizetype(end - begin));
            for (const TabSearchIndex::RankedHit &hit : hits.subspan(begin, end - begin))
                lines.add(*hit.tab, hit.score, hit.field, hit.matchIndices);
            slices[slice] = lines.take();
        });
    qsizetype size = 0;
    for (const QByteArray &slice : slices)
        size += slice.size();
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &slice : slices)
        text += slice;
    return text;
}

Lines::Lines(qsizetype expectedLines)
    : writer_(expectedLines * 128)
{
}

void Lines::add(const Tab &tab, qint64 score, MatchField field, std::span<const qsizetype> indices)
{
    id_.resize(0);
    tab.appendID(id_);
    writer_.text(id_).number(score).text(matchFieldName(field)).numbers(indices).text(tab.title);
    writer_.endLine();
}

} // namespace pelorin::cli::SearchResultOutput
