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

void SearchViewModel::setTabs(const QList<Tab> &tabs)
{
    if (tabs == tabs_)
        return;
    tabs_ = tabs;
    invalidateResults();
    emit tabsChanged();
    emit resultsChanged();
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
    if (!ranking_) {
        index_.setTabs(tabs_);
        ranking_ = &index_.rank(query_);
    }
    return *ranking_;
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
    const std::optional<SearchResult> previous = selected();
    if (prepared) {
        // The index takes the prepared list now; ranking() then finds the same list there.
        index_.setTabs(std::move(*prepared));
        setTabs(index_.tabs());
    } else {
        setTabs(result.tabs);
    }
    setFailures(result.failures);

    const TabRanking &ranked = ranking();
    qint64 target = std::min(selectedIndex_, std::max(qint64(ranked.size()) - 1, qint64(0)));
    if (previous) {
        if (const qsizetype same = ranked.indexOf(previous->id()); same >= 0)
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

// Placeholders until the hiding and ordering land.
bool SearchViewModel::hideTab(const QString &)
{
    return false;
}

void SearchViewModel::unhideTab(const QString &) {}

void SearchViewModel::setTabOrder(TabOrder order)
{
    tabOrder_ = order;
}

} // namespace pelorin
