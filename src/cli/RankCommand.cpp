#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/MatchIndices.h"
#include "cli/TabJson.h"
#include "core/search/SearchResult.h"
#include "core/search/TabSearchIndex.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace pelorin::cli {

namespace {

// Unreadable or malformed input, as opposed to a usage error.
constexpr int exitBadInput = 1;

QJsonObject toJson(const SearchResult &result) {
    return {
        {QStringLiteral("id"), result.id()},
        {QStringLiteral("score"), result.score},
        {QStringLiteral("matchField"), matchFieldName(result.matchField)},
        {QStringLiteral("matchIndices"), MatchIndices::toJson(result.matchIndices)},
        {QStringLiteral("tab"), TabJson::toJson(result.tab)},
    };
}

// One line per result; tabs and line breaks inside a title would break the columns.
QByteArray toText(const QList<SearchResult> &results) {
    auto breaksLine = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
    QByteArray text;
    text.reserve(results.size() * 128);
    for (const SearchResult &result : results) {
        text += result.id().toUtf8();
        text += '\t';
        text += QByteArray::number(result.score);
        text += '\t';
        text += matchFieldName(result.matchField).toLatin1();
        text += '\t';
        text += MatchIndices::toText(result.matchIndices);
        text += '\t';
        const QString &title = result.tab.title;
        if (std::any_of(title.begin(), title.end(), breaksLine)) {
            QString flat = title;
            std::replace_if(flat.begin(), flat.end(), breaksLine, QChar(u' '));
            text += flat.toUtf8();
        } else {
            text += title.toUtf8();
        }
        text += '\n';
    }
    return text;
}

} // namespace

CommandResult runRank(const QStringList &arguments) {
    Arguments args(QStringLiteral("rank"));
    const QCommandLineOption tabsOption(QStringLiteral("tabs"),
                                        QStringLiteral("JSON file with an array of tabs."),
                                        QStringLiteral("FILE"));
    args.parser().addOption(tabsOption);
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    if (!args.parser().isSet(tabsOption))
        return CommandResult::failure(exitUsage, QStringLiteral("rank: --tabs FILE is required"));

    QString error;
    const std::optional<QList<Tab>> tabs =
        TabJson::readFile(args.parser().value(tabsOption), error);
    if (!tabs)
        return CommandResult::failure(exitBadInput, QStringLiteral("rank: ") + error);

    // The ranking of SearchResult::rank, on an index the process never frees: it ends right
    // after printing, and freeing tens of thousands of strings one by one only costs time.
    static TabSearchIndex *const index = new TabSearchIndex;
    index->setTabs(*tabs);
    const QList<SearchResult> results = index->rank(args.positional()[0]);
    if (!args.json())
        return CommandResult::success(toText(results));
    QJsonArray entries;
    for (const SearchResult &result : results)
        entries.append(toJson(result));
    return CommandResult::success(toJsonText(QJsonDocument(entries)));
}

} // namespace pelorin::cli
