#include "cli/SearchResultOutput.h"

#include "cli/Arguments.h"
#include "cli/ColumnWriter.h"
#include "cli/TabJson.h"
#include "core/ParallelSlices.h"

#include <QJsonArray>
#include <QJsonObject>

namespace pelorin::cli::SearchResultOutput {

namespace {

QJsonArray toJson(std::span<const qsizetype> indices)
{
    QJsonArray array;
    for (const qsizetype index : indices)
        array.append(index);
    return array;
}

QJsonObject toJson(const RankedHit &hit, const QString &windowLabel)
{
    return {
        {QStringLiteral("id"), hit.tab->id()},
        {QStringLiteral("score"), hit.score},
        {QStringLiteral("matchField"), matchFieldName(hit.field)},
        {QStringLiteral("matchIndices"), toJson(hit.matchIndices)},
        {QStringLiteral("windowLabel"),
         windowLabel.isEmpty() ? QJsonValue() : QJsonValue(windowLabel)},
        {QStringLiteral("tab"), TabJson::toJson(*hit.tab)},
    };
}

QByteArray formatJson(const TabRanking &ranking)
{
    QJsonArray entries;
    for (qsizetype i = 0; i < ranking.size(); ++i) {
        const RankedHit hit = ranking.hit(i);
        entries.append(toJson(hit, ranking.windowLabel(*hit.tab)));
    }
    return toJsonText(QJsonDocument(entries));
}

// `rank` may print thousands of lines: each slice of them is written on its own.
QByteArray formatLines(const TabRanking &ranking)
{
    ranking.orderAll(); // so the slices may read it at once
    constexpr std::size_t linesPerSlice = 1024;
    const auto count = std::size_t(ranking.size());
    std::vector<QByteArray> slices(slicesOf(count, linesPerSlice));
    inParallelSlices(count, slices.size(),
                     [&](std::size_t slice, std::size_t begin, std::size_t end) {
                         Lines lines(qsizetype(end - begin));
                         for (std::size_t i = begin; i < end; ++i)
                             lines.add(ranking.hit(qsizetype(i)));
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

} // namespace

QByteArray format(const TabRanking &ranking, bool json)
{
    return json ? formatJson(ranking) : formatLines(ranking);
}

Lines::Lines(qsizetype expectedLines)
    : writer_(expectedLines * 128)
{
}

void Lines::add(const RankedHit &hit)
{
    id_.resize(0);
    hit.tab->appendID(id_);
    writer_.text(id_)
        .number(hit.score)
        .text(matchFieldName(hit.field))
        .numbers(hit.matchIndices)
        .text(hit.tab->title);
    writer_.endLine();
}

} // namespace pelorin::cli::SearchResultOutput
