#pragma once

#include "core/browsers/Tab.h"
#include "core/browsers/TabFetchFailure.h"
#include "core/browsers/TabFetchResult.h"
#include "core/host/UserDefaults.h"
#include "core/search/ScrollTrigger.h"
#include "core/search/SearchResult.h"
#include "core/search/TabOrder.h"
#include "core/search/TabSearchIndex.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

namespace pelorin {

// Everything the search panel shows and the keyboard and mouse change in it. The results always
// reflect the current tabs and query: they are ranked on the first read after either changes
// and kept until the next change, so every read in between, a list reading row after row or a
// selection move, costs no ranking. Main thread only.
//
// Each property emits its change signal synchronously when it changes, before any view redraws.
// A scroll request always changes the trigger (its nonce grows), so it is always delivered.
class SearchViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QList<pelorin::Tab> tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(qint64 selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(pelorin::ScrollTrigger scrollTrigger READ scrollTrigger NOTIFY scrollTriggerChanged)
    Q_PROPERTY(qint64 focusNonce READ focusNonce NOTIFY focusNonceChanged)

public:
    static inline const QString lastQueryKey = QStringLiteral("search.lastQuery.v1");

    // Starts with the query stored under lastQueryKey (empty when none), without writing it back.
    explicit SearchViewModel(UserDefaults &defaults, QObject *parent = nullptr);

    const QString &query() const { return query_; }
    // The query field writes here on every edit; a changed query is stored at once, selects the
    // first row and scrolls to it, and is announced once: queryChanged for the field, then one
    // resultsChanged for the list.
    void setQuery(const QString &query);
    // The loaded tabs in tabOrder(), hidden ones included.
    const QList<Tab> &tabs() const { return tabs_; }
    const QList<TabFetchFailure> &failures() const { return failures_; }
    qint64 selectedIndex() const { return selectedIndex_; }
    ScrollTrigger scrollTrigger() const { return scrollTrigger_; }
    qint64 focusNonce() const { return focusNonce_; }

    // The tabs ranked against the query, best first. A list reads its rows by position: a
    // result is made only for the rows read.
    const TabRanking &ranking() const;
    qsizetype resultCount() const { return ranking().size(); }
    SearchResult result(qsizetype position) const { return ranking().result(position); }
    // Grows whenever the results change: a list compares it with what it shows.
    quint64 resultsVersion() const { return resultsVersion_; }
    // How often the tabs were ranked, for callers that watch the cost of typing.
    qsizetype rankings() const { return index_.statistics().rankings; }
    // The selected result, if the selection lies within the results.
    std::optional<SearchResult> selected() const;

    // Replaces tabs and failures and keeps the selection on the same tab where possible. The
    // tabs are put in tabOrder().
    void load(const TabFetchResult &result);
    // The same, with the tabs' preparation for ranking made on another thread: loading then
    // costs this thread no preparation. `prepared` must hold `result.tabs` in tabOrder(): made as
    // Preparation(result.tabs, locale, tabOrder()), which is recognised at no cost, or from
    // inOrder(result.tabs, tabOrder()), which costs an ordering and a comparison here when the
    // order is not asListed. One that holds anything else (the order changed while it was made)
    // is set aside and the tabs are prepared here.
    void load(const TabFetchResult &result, TabSearchIndex::Preparation &&prepared);
    // Takes the tab out of the results at once, for a close under way: the rows below move up and
    // the selection keeps its place, now on the next row (on the new last row when it was the
    // last); when a row above the selection goes, the selection stays on its tab. The tab stays
    // out of every later listing that still holds it, until unhideTab() or a listing without it.
    // False when no result has this identity. Costs no ranking and no preparation.
    bool hideTab(const QString &tabID);
    // Puts a hidden tab back where the ranking places it (its close failed); the selection stays
    // on its tab.
    void unhideTab(const QString &tabID);

    // How the tabs are ordered for an empty query and for ties; asListed until set. Loaded
    // tabs are put in this order; a change re-orders the current ones (preparing them again on
    // this thread) and keeps the selection on the same tab.
    TabOrder tabOrder() const { return tabOrder_; }
    void setTabOrder(TabOrder order);

    // Re-requests scrolling to the selected row and asks for focus.
    void prepareForShow();
    void moveUp();
    void moveDown();
    // Selects the row at this position (clicked, or under the pointer) without scrolling;
    // nothing happens outside the results.
    void select(qint64 position);
    // Selects the first row and scrolls to it.
    void resetToTop();

signals:
    void queryChanged();
    void tabsChanged();
    void failuresChanged();
    void selectedIndexChanged();
    void scrollTriggerChanged();
    void focusNonceChanged();
    // The derived results changed because the tabs or the query did.
    void resultsChanged();

private:
    void loadWith(const TabFetchResult &result, TabSearchIndex::Preparation *prepared);
    // The index takes the tabs, their hidden ones hidden again; changed tabs are announced.
    void showTabs(const QList<Tab> &tabs);
    void showTabs(TabSearchIndex::Preparation &&prepared);
    void hideAgain();
    void announceTabs();
    std::optional<QString> selectedID() const;
    // Selects the row of `previous` when it is still there, else stays within the results.
    void reselect(const std::optional<QString> &previous);
    void setFailures(const QList<TabFetchFailure> &failures);
    void setSelectedIndex(qint64 index);
    void invalidateResults();
    void bumpScrollTrigger(qint64 index);
    void moveTo(qint64 target, const char *direction);

    // Ranked on demand: reading the results changes none of the observable state. Always holds
    // tabs_, with the hidden tabs hidden.
    mutable TabSearchIndex index_;
    mutable const TabRanking *ranking_ = nullptr; // null until ranked for the current state
    quint64 resultsVersion_ = 0;
    UserDefaults &defaults_;
    QString query_;
    QList<Tab> listed_; // as loaded
    QList<Tab> tabs_;   // listed_ in tabOrder_
    // The identities of the hidden tabs, with their places in tabs_.
    QHash<QString, quint32> hidden_;
    QList<TabFetchFailure> failures_;
    qint64 selectedIndex_ = 0;
    ScrollTrigger scrollTrigger_;
    qint64 focusNonce_ = 0;
    TabOrder tabOrder_ = TabOrder::asListed;
};

} // namespace pelorin
