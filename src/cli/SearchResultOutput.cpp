#include "cli/SearchResultOutput.h"

#include "cli/Arguments.h"
#include "cli/MatchIndices.h"
#include "cli/TabJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace pelorin::cli::SearchResultOutput {

namespace {

bool breaksLine(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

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

QString oneLine(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), breaksLine))
        return text;
    QString flat = text;
    std::replace_if(flat.begin(), flat.end(), breaksLine, QChar(u' '));
    return flat;
}

QByteArray format(const QList<SearchResult> &results, bool json)
{
    if (json) {
        QJsonArray entries;
        for (const SearchResult &result : results)
            entries.append(toJson(result));
        return toJsonText(QJsonDocument(entries));
    }
    QByteArray text;
    text.reserve(results.size() * 128);
    for (const SearchResult &result : results) {
        text += oneLine(result.id()).toUtf8();
        text += '\t';
        text += QByteArray::number(result.score);
        text += '\t';
        text += matchFieldName(result.matchField).toLatin1();
        text += '\t';
        text += MatchIndices::toText(result.matchIndices);
        text += '\t';
        text += oneLine(result.tab.title).toUtf8();
        text += '\n';
    }
    return text;
}

} // namespace pelorin::cli::SearchResultOutput
