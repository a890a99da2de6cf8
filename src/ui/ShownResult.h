#pragma once

#include "core/search/SearchResult.h"
#include "ui/HighlightedText.h"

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

    explicit ShownResult(SearchResult shown);

    // "(untitled)" for an empty title.
    static QString displayedTitle(const QString &title);
};

} // namespace pelorin
