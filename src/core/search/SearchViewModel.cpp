#include "core/search/SearchViewModel.h"

#include "core/Log.h"

#include <algorithm>

namespace pelorin {

SearchViewModel::SearchViewModel(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , query_(defaults.stringForKey(lastQueryKey).value_or(QString()))
{
}

void SearchViewModel::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    // Every keystroke is written, undebounced; an empty query is stored, not removed.
    defaults_.setString(lastQueryKey, query_);
    invalidateResults();
    emit queryChanged();
    // A new query starts at its best match.
    resetToTop();
    emit resultsChanged();
}

void SearchViewModel::showTabs(const QList<Tab> &tabs)
{
    if (tabs == tabs_)
        return;
    index_.setTabs(tabs);
    hideAgain();
    tabs_ = index_.tabs();
    invalidateResults();
    announceTabs();
}

void SearchViewModel::showTabs(TabSearchIndex::Preparation &&prepared)
{
    index_.setTabs(std::move(prepared));
    hideAgain();
    // The index's last ranking went with its tabs, even when the new ones are the same.
    ranking_ = nullptr;
    if (index_.tabs() == tabs_)
        return;
    tabs_ = index_.tabs();
    invalidateResults();
    announceTabs();
}

void SearchViewModel::announceTabs()
{
    emit tabsChanged();
    emit resultsChanged();
}

// A new list has new places, and may have lost some of the hidden tabs: those are forgotten.
void SearchViewModel::hideAgain()
{
    if (hidden_.isEmpty())
        return;
    QHash<QString, quint32> kept;
    QString id; // reused: no allocation per tab
    const QList<Tab> &tabs = index_.tabs();
    for (qsizetype i = 0; i < tabs.size() && kept.size() < hidden_.size(); ++i) {
        id.resize(0);
        tabs.at(i).appendID(id);
        if (hidden_.contains(id)) {
            index_.hide(quint32(i));
            kept.insert(id, quint32(i));
        }
    }
    hidden_ = std::move(kept);
}

void SearchViewModel::invalidateResults()
{
    ranking_ = nullptr;
    ++resultsVersion_;
}

void SearchViewModel::setFailures(const QList<TabFetchFailure> &failures)
{
    if (failures == failures_)
        return;
    failures_ = failures;
    emit failuresChanged();
}

void SearchViewModel::setSelectedIndex(qint64 index)
{
    if (index == selectedIndex_)
        return;
    selectedIndex_ = index;
    emit selectedIndexChanged();
}

void SearchViewModel::bumpScrollTrigger(qint64 index)
{
    scrollTrigger_ = ScrollTrigger{index, scrollTrigger_.nonce + 1};
    emit scrollTriggerChanged();
}

const TabRanking &SearchViewModel::ranking() const
{
    if (!ranking_)
        ranking_ = &index_.rank(query_);
    return *ranking_;
}

std::optional<QString> SearchViewModel::selectedID() const
{
    const TabRanking &ranked = ranking();
    if (selectedIndex_ < 0 || selectedIndex_ >= ranked.size())
        return std::nullopt;
    return tabs_.at(ranked.tabAt(selectedIndex_)).id();
}

std::optional<SearchResult> SearchViewModel::selected() const
{
    if (selectedIndex_ < 0 || selectedIndex_ >= resultCount())
        return std::nullopt;
    return result(selectedIndex_);
}

void SearchViewModel::load(const TabFetchResult &result, TabSearchIndex::Preparation &&prepared)
{
    loadWith(result, &prepared);
}

void SearchViewModel::load(const TabFetchResult &result)
{
    loadWith(result, nullptr);
}

void SearchViewModel::loadWith(const TabFetchResult &result, TabSearchIndex::Preparation *prepared)
{
    const std::optional<QString> previous = selectedID();
    listed_ = result.tabs;
    if (prepared && prepared->holds(listed_, tabOrder_))
        showTabs(std::move(*prepared));
    else
        showTabs(inOrder(listed_, tabOrder_));
    setFailures(result.failures);
    reselect(previous);
}

void SearchViewModel::reselect(const std::optional<QString> &previous)
{
    const TabRanking &ranked = ranking();
    qint64 target = std::min(selectedIndex_, std::max(qint64(ranked.size()) - 1, qint64(0)));
    if (previous) {
        if (const qsizetype same = ranked.indexOf(*previous); same >= 0)
            target = same;
    }
    if (target == selectedIndex_)
        return;
    setSelectedIndex(target);
    bumpScrollTrigger(target);
}

void SearchViewModel::prepareForShow()
{
    bumpScrollTrigger(selectedIndex_);
    ++focusNonce_;
    emit focusNonceChanged();
}

void SearchViewModel::moveUp()
{
    const qsizetype count = resultCount();
    if (count == 0) {
        LOG_DEFAULT(Log::panel(), QStringLiteral("moveUp ignored \u2014 results empty"));
        return;
    }
    const qint64 target = std::max(selectedIndex_ - 1, qint64(0));
    if (target == selectedIndex_) {
        LOG_DEFAULT(Log::panel(), QStringLiteral("moveUp NOOP idx=%1").arg(selectedIndex_));
        return;
    }
    moveTo(target, "moveUp");
}

void SearchViewModel::moveDown()
{
    const qsizetype count = resultCount();
    if (count == 0) {
        LOG_DEFAULT(Log::panel(), QStringLiteral("moveDown ignored \u2014 results empty"));
        return;
    }
    const qint64 target = std::min(qint64(count) - 1, selectedIndex_ + 1);
    if (target == selectedIndex_) {
        LOG_DEFAULT(
            Log::panel(),
            QStringLiteral("moveDown NOOP idx=%1 count=%2").arg(selectedIndex_).arg(qint64(count)));
        return;
    }
    moveTo(target, "moveDown");
}

void SearchViewModel::moveTo(qint64 target, const char *direction)
{
    const qint64 old = selectedIndex_;
    setSelectedIndex(target);
    bumpScrollTrigger(target);
    LOG_DEFAULT(Log::panel(), QStringLiteral("%1 %2\u2192%3 nonce=%4")
                                  .arg(QLatin1String(direction))
                                  .arg(old)
                                  .arg(target)
                                  .arg(scrollTrigger_.nonce));
}

void SearchViewModel::select(qint64 position)
{
    if (position >= 0 && position < resultCount())
        setSelectedIndex(position);
}

void SearchViewModel::resetToTop()
{
    setSelectedIndex(0);
    bumpScrollTrigger(0);
}

bool SearchViewModel::hideTab(const QString &tabID)
{
    const TabRanking &ranked = ranking();
    // The panel hides the selected row: found without reading the others.
    const bool selectedRow = selectedIndex_ >= 0 && selectedIndex_ < ranked.size() &&
                             tabs_.at(ranked.tabAt(selectedIndex_)).id() == tabID;
    const qsizetype row = selectedRow ? selectedIndex_ : ranked.indexOf(tabID);
    if (row < 0)
        return false;
    const quint32 tab = ranked.tabAt(row);
    hidden_.insert(tabID, tab);
    // Out of the ranking read now, as out of every later one: nothing is ranked again.
    index_.hide(tab);
    ++resultsVersion_;
    qint64 target = row < selectedIndex_ ? selectedIndex_ - 1 : selectedIndex_;
    target = std::min(target, std::max(qint64(ranked.size()) - 1, qint64(0)));
    setSelectedIndex(target);
    bumpScrollTrigger(target);
    emit resultsChanged();
    return true;
}

void SearchViewModel::unhideTab(const QString &tabID)
{
    const auto found = hidden_.constFind(tabID);
    if (found == hidden_.cend())
        return;
    const std::optional<QString> previous = selectedID();
    index_.unhide(*found);
    hidden_.erase(found);
    invalidateResults();
    emit resultsChanged();
    reselect(previous);
}

void SearchViewModel::setTabOrder(TabOrder order)
{
    if (order == tabOrder_)
        return;
    const std::optional<QString> previous = selectedID();
    tabOrder_ = order;
    // Ties go another way even where the tabs keep their order.
    index_.setTabOrder(order);
    invalidateResults();
    const QList<Tab> ordered = inOrder(listed_, order);
    if (ordered != tabs_) {
        index_.setTabs(ordered);
        hideAgain();
        tabs_ = index_.tabs();
        emit tabsChanged();
    }
    emit resultsChanged();
    reselect(previous);
}

} // namespace pelorin
