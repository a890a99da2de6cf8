#include "ui/ShownResult.h"

namespace pelorin {

ShownResult::ShownResult(SearchResult shown)
    : result(std::move(shown))
{
    const Tab &tab = result.tab;
    const QList<qsizetype> &matched = result.matchIndices;
    const bool untitled = tab.title.isEmpty();
    title = {displayedTitle(tab.title),
             result.matchField == MatchField::title && !untitled ? matched : QList<qsizetype>()};
    url = {tab.url, result.matchField == MatchField::url ? matched : QList<qsizetype>()};
    if (result.matchField == MatchField::browser)
        browserHighlights = matched;
    if (result.matchField == MatchField::accountHint)
        accountHighlights = matched;
    // The label starts the details text: a details hit's positions before its end are in it.
    QList<qsizetype> inLabel;
    if (result.matchField == MatchField::details) {
        for (const qsizetype position : matched) {
            if (position < result.windowLabel.size())
                inLabel << position;
        }
    }
    windowLabel = {result.windowLabel, inLabel};
    stateSymbols = symbolsOf(tab.state);
}

QStringList ShownResult::symbolsOf(const TabState &state)
{
    QStringList symbols;
    // A muted tab may still be playing: muted is what the user hears.
    if (state.muted)
        symbols << QStringLiteral("speaker.slash.fill");
    else if (state.audible)
        symbols << QStringLiteral("speaker.wave.2.fill");
    if (state.pinned)
        symbols << QStringLiteral("pin.fill");
    if (state.active)
        symbols << QStringLiteral("circle.fill");
    return symbols;
}

QString ShownResult::displayedTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("(untitled)") : title;
}

} // namespace pelorin
