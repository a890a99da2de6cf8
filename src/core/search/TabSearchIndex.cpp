#include "core/search/TabSearchIndex.h"

#include "core/search/FuzzyMatcher.h"

#include <algorithm>

namespace pelorin {

TabSearchIndex::TabSearchIndex() {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    prepareTexts();
}

void TabSearchIndex::setTabs(const QList<Tab> &tabs) {
    if (tabs == tabs_)
        return;
    tabs_ = tabs;
    prepareTexts();
}

void TabSearchIndex::prepareTexts() {
    texts_ = PreparedTexts();
    texts_.reserve(tabs_.size() * 3 + qsizetype(BrowserKind::count), tabs_.size() * 120);
    for (BrowserKind kind : BrowserKind::allCases())
        browserNames_[std::size_t(kind)] = texts_.add(kind.displayName());
    preparedTabs_.clear();
    preparedTabs_.reserve(std::size_t(tabs_.size()));
    for (const Tab &tab : tabs_) {
        preparedTabs_.push_back({texts_.add(tab.title), texts_.add(tab.url),
                                 tab.accountHint ? texts_.add(*tab.accountHint) : -1});
    }
    titleKeys_.assign(std::size_t(tabs_.size()), std::nullopt);
}

QList<SearchResult> TabSearchIndex::rank(const QString &query) {
    const QString trimmed = query.trimmed();
    QList<SearchResult> results;
    results.reserve(tabs_.size());
    if (trimmed.isEmpty()) {
        for (const Tab &tab : tabs_)
            results.append(SearchResult{tab, 0, {}, MatchField::title});
        return results;
    }

    PreparedTexts patternTexts;
    const PreparedText pattern =
        patternTexts[patternTexts.add(trimmed, PreparedTexts::Forms::withSymbols)];
    std::vector<qsizetype> hitIndices;
    std::vector<Hit> hits = findHits(pattern, hitIndices);
    sortHits(hits);

    for (const Hit &hit : hits) {
        const auto indices = hitIndices.begin() + hit.indicesStart;
        results.append(SearchResult{tabs_[hit.tab], hit.score,
                                    QList<qsizetype>(indices, indices + hit.indicesCount),
                                    hit.field});
    }
    return results;
}

std::vector<TabSearchIndex::Hit> TabSearchIndex::findHits(const PreparedText &pattern,
                                                          std::vector<qsizetype> &hitIndices) {
    // The browser names are few: match each once, not once per tab.
    struct NameHit {
        std::optional<qint64> score;
        std::vector<qsizetype> indices;
    };
    std::array<NameHit, BrowserKind::count> browserHits;
    for (std::size_t kind = 0; kind < BrowserKind::count; ++kind) {
        NameHit &name = browserHits[kind];
        name.score = FuzzyMatcher::match(pattern, texts_[browserNames_[kind]], name.indices);
        if (name.score)
            *name.score += scoreAdjustment(MatchField::browser);
    }

    const qint64 highest = FuzzyMatcher::highestScore(pattern.length);
    std::vector<qsizetype> candidate;
    std::vector<qsizetype> best;
    std::vector<Hit> hits;
    for (qsizetype i = 0; i < qsizetype(preparedTabs_.size()); ++i) {
        const PreparedTab &prepared = preparedTabs_[std::size_t(i)];
        std::optional<qint64> bestScore;
        MatchField bestField = MatchField::title;
        // A later field replaces the best only with a strictly higher score, so a field
        // that cannot exceed it is not matched at all.
        auto consider = [&](MatchField field, qsizetype handle) {
            const qint64 adjustment = scoreAdjustment(field);
            if (handle < 0 || (bestScore && *bestScore >= highest + adjustment))
                return;
            std::optional<qint64> score = FuzzyMatcher::match(pattern, texts_[handle], candidate);
            if (score && (!bestScore || *score + adjustment > *bestScore)) {
                bestScore = *score + adjustment;
                bestField = field;
                best.swap(candidate);
            }
        };
        consider(MatchField::title, prepared.title);
        consider(MatchField::url, prepared.url);
        consider(MatchField::accountHint, prepared.accountHint);
        const NameHit &name = browserHits[std::size_t(tabs_[i].browser)];
        if (name.score && (!bestScore || *name.score > *bestScore)) {
            bestScore = name.score;
            bestField = MatchField::browser;
            best = name.indices;
        }
        if (!bestScore)
            continue;
        hits.push_back(
            {*bestScore, i, qsizetype(hitIndices.size()), qsizetype(best.size()), bestField});
        hitIndices.insert(hitIndices.end(), best.begin(), best.end());
    }
    return hits;
}

void TabSearchIndex::sortHits(std::vector<Hit> &hits) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.score > b.score; });

    if (QLocale() != collatorLocale_) {
        collatorLocale_ = QLocale();
        collator_.setLocale(collatorLocale_);
        titleKeys_.assign(titleKeys_.size(), std::nullopt);
    }
    // Equal scores are ordered by title; equal titles keep the input order. Only runs of
    // equal scores need the (costly) collation keys.
    for (auto run = hits.begin(); run != hits.end();) {
        const auto runEnd =
            std::find_if(run, hits.end(), [&](const Hit &hit) { return hit.score != run->score; });
        if (runEnd - run > 1) {
            std::stable_sort(run, runEnd, [this](const Hit &a, const Hit &b) {
                return titleKey(a.tab).compare(titleKey(b.tab)) < 0;
            });
        }
        run = runEnd;
    }
}

const QCollatorSortKey &TabSearchIndex::titleKey(qsizetype tab) {
    std::optional<QCollatorSortKey> &key = titleKeys_[std::size_t(tab)];
    if (!key)
        key = collator_.sortKey(tabs_[tab].title);
    return *key;
}

} // namespace pelorin
