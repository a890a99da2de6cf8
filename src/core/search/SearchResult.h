#pragma once

#include "core/browsers/Tab.h"
#include "core/search/MatchField.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace pelorin {

// One ranked hit: the tab, its best field's adjusted score, and the matched character
// positions in that field's text.
struct SearchResult {
    Tab tab;
    qint64 score = 0;
    QList<qsizetype> matchIndices;
    MatchField matchField = MatchField::title;
    // Which of its browser's windows the tab is in ("Window 2"), when that browser lists more
    // than one; empty otherwise. Set for every result, a blank query's too. The label starts the
    // tab's details: of a details hit, the matchIndices below the label's length are in the
    // label, and a row that shows the label highlights those.
    QString windowLabel;

    // Views key rows by it; the view model finds a result again by it.
    QString id() const { return tab.id(); }

    // The tabs that match the query in any field, best first; every tab, in the given order,
    // for a query that is empty once trimmed. Deterministic and free of side effects. Prepares
    // the tabs anew on each call: callers that rank the same tabs again keep a TabSearchIndex.
    static QList<SearchResult> rank(const QList<Tab> &tabs, const QString &query);

    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};

size_t qHash(const SearchResult &result, size_t seed = 0) noexcept;

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::SearchResult)
