#pragma once

#include "core/browsers/Tab.h"
#include "core/search/FirstOccurrences.h"
#include "core/search/PreparedTexts.h"
#include "core/search/SearchResult.h"
#include "core/search/TabDetails.h"
#include "core/search/TabOrder.h"
#include "core/search/TabRanking.h"

#include <QList>
#include <QLocale>
#include <array>
#include <optional>
#include <vector>

namespace pelorin {

// A tab list with its field texts prepared for matching, so ranking the same tabs for query
// after query prepares nothing again. The one ranking of the program: the search panel, `search`
// and `rank` all rank through it. Ranks as SearchResult::rank describes. One thread at a time.
class TabSearchIndex {
public:
    // How the index will be used: the ranking is the same, only what is worth keeping differs.
    enum class Queries {
        many, // a search field: query after query on the same tabs
        one,  // a process that ranks once and ends
    };
    // What a new tab list costs: its texts prepared for matching and, when asked for, its
    // titles ordered under a locale. Made on any thread, then moved to the index's thread and
    // handed to setTabs(), so a refresh of thousands of tabs costs that thread none of it.
    class Preparation {
    public:
        // Prepares `tabs` put in `order` (inOrder; on this thread and helpers of the shared
        // pool). With `titleLocale`, every title's place under it too, which a query hitting
        // many tabs would otherwise make on first need; it serves while the index's locale is
        // the same.
        explicit Preparation(QList<Tab> tabs = {},
                             const std::optional<QLocale> &titleLocale = std::nullopt,
                             TabOrder order = TabOrder::asListed);
        // The tabs in their order, as the index ranks them.
        const QList<Tab> &tabs() const { return tabs_; }
        // Whether tabs() is `listed` put in `order`. Costs nothing when it was made from `listed`
        // (or a copy) in that order; otherwise the order is worked out here and the tabs
        // compared.
        bool holds(const QList<Tab> &listed, TabOrder order) const;

    private:
        friend class TabSearchIndex;

        // What ranking reads of a tab, packed: a query reads it for every tab.
        struct PreparedTab {
            qint32 chunk; // which chunk holds the texts
            qint32 title;
            qint32 url;
            qint32 accountHint; // -1 when the tab has none, as `details`
            qint32 details;
            BrowserKind browser;
            bool hidden; // left out of every ranking (TabSearchIndex::hide)
        };
        // The tabs' texts, prepared in runs of tabs: one store each, so large lists are prepared
        // in parallel and a text's handle is small.
        struct Chunk {
            PreparedTexts texts;
            FirstOccurrences firstOccurrences;
            std::size_t firstTab = 0;
        };

        // Share the caller's list: read them only through const access, or they would detach.
        QList<Tab> tabs_;
        QList<Tab> listed_; // as given, in `order_`
        TabOrder order_ = TabOrder::asListed;
        PreparedTexts names_; // the browsers' display names
        std::array<qsizetype, BrowserKind::count> browserNames_{};
        TabDetails::SeveralWindows severalWindows_{};
        std::vector<Chunk> chunks_;
        std::vector<PreparedTab> preparedTabs_;
        // Secondary order: titles under collatorLocale_, case-insensitively, made on first need
        // (or ahead) and dropped when the locale changes.
        QLocale collatorLocale_;
        std::vector<qint32> titleRanks_; // every tab's, once made
    };

    explicit TabSearchIndex(Queries queries = Queries::many);
    // Its ranking points back at it.
    Q_DISABLE_COPY_MOVE(TabSearchIndex)

    // Keeps the prepared texts and the hidden tabs when `tabs` equals the current list (a shared
    // copy of the same list is recognised at once); otherwise prepares them here, none hidden.
    void setTabs(const QList<Tab> &tabs);
    // Takes a list prepared elsewhere, whatever the current one.
    void setTabs(Preparation &&prepared);
    const QList<Tab> &tabs() const { return prepared_.tabs_; }

    // The order the caller put tabs() in, which breaks ties between equal scores: asListed
    // ones by title (then by place in the list), mostRecentFirst ones by place in the list
    // alone. asListed until set.
    void setTabOrder(TabOrder order);

    // Leaves the tab at `tab` in tabs() out of every ranking, until unhide() or another list,
    // and out of the last one at once. Nothing is prepared again; hiding only narrows, so typing on
    // still starts from the last hits.
    void hide(quint32 tab);
    // Lets it back into the rankings from the next one on (which starts afresh: the last hits
    // may lack it).
    void unhide(quint32 tab);
    bool isHidden(quint32 tab) const { return prepared_.preparedTabs_[tab].hidden; }

    // The tabs ranked for `query`, hidden ones left out; valid until the next call,
    // setTabOrder() or setTabs(). A query that extends the last one by whole characters (typing
    // on) matches only the last one's hits: no other tab can match it.
    const TabRanking &rank(const QString &query);
    // Where the last ranked query matched `field` of the tab at `tab` in tabs(), as a hit in
    // that field shows it; the ranking reads them so, for the hits that are read. Touches no
    // state: any number of threads may ask at once.
    QList<qsizetype> matchIndices(quint32 tab, MatchField field) const;

    // What the index has done so far, for callers that watch its cost.
    struct Statistics {
        qsizetype rankings = 0; // calls of rank()
        qsizetype narrowed = 0; // of those, the ones that matched only the last hits
    };
    Statistics statistics() const { return statistics_; }

private:
    using PreparedTab = Preparation::PreparedTab;
    using Chunk = Preparation::Chunk;
    using Hit = TabRanking::Hit;

    void prepareTextsFor(const PreparedText &pattern);
    // Whether `pattern` is the last ranked pattern followed by more characters (or no more),
    // and the last hits are all it can match.
    bool extendsLastPattern(const PreparedText &pattern) const;
    // Drops the last ranking: it no longer ranks the current tabs.
    void forgetRanking();
    using BrowserScores = std::array<qint64, BrowserKind::count>;

    // The hits among `candidates` (tab positions, ascending), or among all tabs when null, into
    // `hits`.
    void findHits(const PreparedText &pattern, const std::vector<Hit> *candidates,
                  std::vector<Hit> &hits);
    // Appends the hits among candidates [begin, end) to `hits`, in order; returns how many
    // fields went to the matcher.
    std::size_t scanTabs(const PreparedText &pattern, const BrowserScores &browserScores,
                         const std::vector<Hit> *candidates, std::size_t begin, std::size_t end,
                         std::vector<Hit> &hits) const;
    template <bool readsPlaces>
    std::size_t scanTabsWith(const PreparedText &pattern, const BrowserScores &browserScores,
                             const std::vector<Hit> *candidates, std::size_t begin, std::size_t end,
                             std::vector<Hit> &hits) const;
    // Each hit's place among the titles, by tab.
    const std::vector<qint32> &titleOrder(const std::vector<Hit> &hits);
    void rankTitles(const std::vector<quint32> &tabs, std::vector<qint32> &ranks);

    Queries queries_;
    Preparation prepared_;
    std::vector<qint32> hitRanks_; // the last narrow query's titles only, by tab

    TabRanking ranking_;
    // Kept for their room between queries.
    std::vector<Hit> hitBuffer_; // the hits before last's
    std::vector<std::vector<Hit>> sliceHits_;
    // The last query's pattern, while ranking_ holds its hits for these tabs.
    PreparedTexts lastPatternText_;
    std::optional<PreparedText> lastPattern_;
    // Whether ranking_ holds every tab the last pattern matches but the hidden ones: false
    // once one is let back in.
    bool lastHitsComplete_ = false;
    TabOrder order_ = TabOrder::asListed;
    Statistics statistics_;
};

} // namespace pelorin
