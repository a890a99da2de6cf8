#pragma once

#include "core/search/SearchResult.h"
#include "ui/HighlightedText.h"

#include <QStringList>

namespace pelorin {

// A result as its row shows it: made once, when the row is first read, and kept while the
// results stay the same, so a repaint (a selection move, a favicon fading in) lays out text
// without ranking, finding match positions or splitting text into characters again.
struct ShownResult {
    SearchResult result;
    // Which characters of each part are highlighted: only the part the result matched in, and
    // nothing in "(untitled)".
    HighlightedText::Prepared title; // the displayed title, "(untitled)" for none
    HighlightedText::Prepared url;
    QList<qsizetype> browserHighlights;
    QList<qsizetype> accountHighlights;
    // "Window 2" when its browser has several windows, else empty.
    HighlightedText::Prepared windowLabel;
    // The tab's states as the symbols the row shows, in order.
    QStringList stateSymbols;

    explicit ShownResult(SearchResult shown);

    // "(untitled)" for an empty title.
    static QString displayedTitle(const QString &title);
    // The symbols of a tab's states: sound (playing or muted), pinned, current in its window.
    static QStringList symbolsOf(const TabState &state);
};

} // namespace pelorin
