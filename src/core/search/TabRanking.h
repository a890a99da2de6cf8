#pragma once

#include "core/browsers/Tab.h"
#include "core/search/MatchField.h"
#include "core/search/SearchResult.h"
#include "core/search/TabDetails.h"

#include <QList>
#include <QString>
#include <vector>

namespace pelorin {

class TabSearchIndex;

// One ranked hit: its tab is a view into the ranking, valid while the ranking lives.
struct RankedHit {
    const Tab *tab;
    qint64 score;
    MatchField field;
    QList<qsizetype> matchIndices;
};

// The hits of one query, best first, as TabSearchIndex ranks them. Nothing is made per hit
// until it is read: a panel shows twenty rows of thousands of hits, so the order past the first
// screen is settled only when a later row is read, and a hit's matched positions are found (in
// the field that won, by the index that ranked it) and a SearchResult made only for a row that
// asks for one.
//
// Reading settles the order on demand, so one thread reads at a time; after orderAll() any
// number of threads may read at once.
class TabRanking {
public:
    TabRanking() = default;

    qsizetype size() const { return qsizetype(order_.size()); }
    bool isEmpty() const { return order_.empty(); }

    RankedHit hit(qsizetype position) const;
    // The hit with its window label.
    SearchResult result(qsizetype position) const;
    // Where the tab of the hit at `position` is in the ranked tabs (the index's tabs()).
    quint32 tabAt(qsizetype position) const { return hits_[positionAt(position)].tab; }
    // "Window 2" for a tab of a browser that lists several windows, as results carry it.
    QString windowLabel(const Tab &tab) const
    {
        return TabDetails::windowLabel(tab, severalWindows_);
    }
    // Every result, best first.
    QList<SearchResult> results() const;
    // The position of the first result whose identity is `resultID`, or -1.
    qsizetype indexOf(const QString &resultID) const;
    // Settles the whole order at once.
    void orderAll() const { orderUpTo(size()); }

private:
    friend class TabSearchIndex;

    struct Hit {
        qint64 score;
        quint32 tab;
        MatchField field;
    };

    // Takes the hits (given in tab order) and ranks them best first; the hit positions are kept
    // in `order_`. Leaves the last hits in `hits`, for their room. `titleRanks` holds each hit's
    // place among the hits' titles, by tab (equal titles share one), or is null when ties go
    // by tab order alone; `index` finds the hits' matched positions again when a hit is read.
    // Both are read while the ranking is.
    void setHits(std::vector<Hit> &hits, const std::vector<qint32> *titleRanks,
                 const TabSearchIndex &index);
    // Lists the tabs of `hits`, in their order: the ranking of a blank query.
    void setAll(std::vector<Hit> &hits);
    // Ranks nothing.
    void clear();
    // Takes the tab at `tab` out of the ranking, if it is in it; the others keep their order.
    void remove(quint32 tab);
    void orderUpTo(qsizetype count) const;
    // The hit at a place in the order, ordering up to it first; the hit of a sort key.
    quint32 positionAt(qsizetype position) const;
    quint32 positionOf(quint64 key) const;
    // Whether the hit of key `a` comes before that of `b`.
    bool before(quint64 a, quint64 b) const;

    QList<Tab> tabs_; // shares the index's list; read only through const access
    TabDetails::SeveralWindows severalWindows_{};
    // In tab order; those of tabs removed since are still here, but no longer in order_.
    std::vector<Hit> hits_;
    const std::vector<qint32> *titleRanks_ = nullptr;
    const TabSearchIndex *index_ = nullptr; // null when no query was matched
    // Sort keys, best first once ordered. Packed: score, title rank and hit position in one
    // integer, the position in the low bits; otherwise the plain hit positions.
    mutable std::vector<quint64> order_;
    bool packed_ = false;
    int positionBits_ = 0;
    mutable qsizetype orderedUpTo_ = 0;
};

} // namespace pelorin
