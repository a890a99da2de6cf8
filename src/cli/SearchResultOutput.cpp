#include "cli/SearchResultOutput.h"

#include "cli/Arguments.h"
#include "cli/ColumnWriter.h"
#include "cli/MatchIndices.h"
#include "cli/TabJson.h"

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
    ColumnWriter lines(results.size() * 128);
    for (const SearchResult &result : results) {
        lines.text(result.id())
            .number(result.score)
            .text(matchFieldName(result.matchField))
            .numbers(result.matchIndices)
            .text(result.tab.title);
        lines.endLine();
    }
    return lines.take();
}

} // namespace pelorin::cli::SearchResultOutput
