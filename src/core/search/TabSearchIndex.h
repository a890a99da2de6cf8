#pragma once

#include "core/browsers/Tab.h"
#include "core/search/PreparedTexts.h"
#include "core/search/SearchResult.h"

#include <QList>
#include <QLocale>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace pelorin {

// A tab list with its field texts prepared for matching, so ranking the same tabs for query
// after query prepares nothing again. Ranks exactly as SearchResult::rank describes.
class TabSearchIndex {
public:
    // How the index will be used: the ranking is the same, only what is worth keeping differs.
    enum class Queries {
        many, // a search field: query after query on the same tabs
        one,  // a process that ranks once and ends
    };
    explicit TabSearchIndex(Queries queries = Queries::many);

    // Keeps the prepared texts when `tabs` equals the current list (a shared copy of the same
    // list is recognised at once).
    void setTabs(const QList<Tab> &tabs);
    const QList<Tab> &tabs() const { return tabs_; }

    QList<SearchResult> rank(const QString &query);

    // One ranked hit as a view into the index, for callers that only read the results once.
    struct RankedHit {
        const Tab *tab;
        qint64 score;
        MatchField field;
        std::span<const qsizetype> matchIndices;
    };
    // The same ranking without making results; valid until the next call or setTabs().
    std::vector<RankedHit> rankedHits(const QString &query);

private:
    struct PreparedTab {
        qsizetype chunk; // which store holds the texts
        qsizetype title;
        qsizetype url;
        qsizetype accountHint; // -1 when the tab has none
    };

    struct Hit {
        qint64 score;
        qsizetype tab;
        qsizetype indicesStart;
        qsizetype indicesCount;
        MatchField field;
    };

    void prepareTexts();
    void prepareTextsFor(const PreparedText &pattern);
    std::vector<Hit> findHits(const PreparedText &pattern);
    // The positions of `hits`, best first.
    std::vector<quint32> sortHits(const std::vector<Hit> &hits);
    // Each hit's place among the titles, by tab.
    const std::vector<qint32> &titleOrder(const std::vector<Hit> &hits);
    void rankTitles(const std::vector<qsizetype> &tabs, std::vector<qint32> &ranks);

    Queries queries_;
    // Shares the caller's list: read it only through const access, or it would detach.
    QList<Tab> tabs_;
    PreparedTexts names_; // the browsers' display names
    std::vector<PreparedTexts> chunks_;
    std::vector<PreparedTab> preparedTabs_;
    std::array<qsizetype, BrowserKind::count> browserNames_{};

    // Secondary order: titles under the user's locale, case-insensitively, made on first need
    // and dropped when the tabs or the locale change.
    QLocale collatorLocale_;
    std::vector<qint32> titleRanks_;    // every tab's, once made
    std::vector<qint32> hitRanks_;      // the last narrow query's hits only
    std::vector<qsizetype> hitIndices_; // the last query's match positions, hit after hit
};

} // namespace pelorin
