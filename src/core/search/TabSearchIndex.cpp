#include "core/search/TabSearchIndex.h"

#include "core/ParallelSlices.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/TitleCollation.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace pelorin {

TabSearchIndex::TabSearchIndex(Queries queries)
    : queries_(queries)
{
    prepareTexts();
}

void TabSearchIndex::setTabs(const QList<Tab> &tabs)
{
    if (tabs == tabs_)
        return;
    tabs_ = tabs;
    prepareTexts();
}

void TabSearchIndex::prepareTexts()
{
    names_ = PreparedTexts();
    for (BrowserKind kind : BrowserKind::allCases())
        browserNames_[std::size_t(kind)] = names_.add(kind.displayName());

    // Large lists are prepared in parallel, each slice of tabs into its own store.
    constexpr std::size_t tabsPerChunk = 512;
    const std::size_t count = std::size_t(tabs_.size());
    const std::size_t chunks = std::max<std::size_t>(1, slicesOf(count, tabsPerChunk));
    chunks_.assign(chunks, PreparedTexts());
    preparedTabs_.assign(count, PreparedTab{});
    inParallelSlices(count, chunks, [this](std::size_t chunk, std::size_t begin, std::size_t end) {
        PreparedTexts &texts = chunks_[chunk];
        qsizetype characters = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Tab &tab = tabs_.at(qsizetype(i));
            characters +=
                tab.title.size() + tab.url.size() + (tab.accountHint ? tab.accountHint->size() : 0);
        }
        texts.reserve(qsizetype(end - begin) * 3, characters);
        for (std::size_t i = begin; i < end; ++i) {
            const Tab &tab = tabs_.at(qsizetype(i));
            const auto add = [&texts](const QString &text) {
                return texts.add(text, PreparedTexts::Forms::onDemand);
            };
            preparedTabs_[i] = {qsizetype(chunk), add(tab.title), add(tab.url),
                                tab.accountHint ? add(*tab.accountHint) : -1};
        }
    });
    titleRanks_.clear();
}

QList<SearchResult> TabSearchIndex::rank(const QString &query)
{
    const std::vector<RankedHit> hits = rankedHits(query);
    QList<SearchResult> results;
    results.reserve(qsizetype(hits.size()));
    for (const RankedHit &hit : hits) {
        results.append(SearchResult{
            *hit.tab, hit.score, QList<qsizetype>(hit.matchIndices.begin(), hit.matchIndices.end()),
            hit.field});
    }
    return results;
}

std::vector<TabSearchIndex::RankedHit> TabSearchIndex::rankedHits(const QString &query)
{
    const QString trimmed = query.trimmed();
    std::vector<RankedHit> ranked;
    if (trimmed.isEmpty()) {
        ranked.reserve(std::size_t(tabs_.size()));
        for (const Tab &tab : std::as_const(tabs_))
            ranked.push_back({&tab, 0, MatchField::title, {}});
        return ranked;
    }

    PreparedTexts patternTexts;
    const PreparedText pattern =
        patternTexts[patternTexts.add(trimmed, PreparedTexts::Forms::withSymbols)];
    prepareTextsFor(pattern);
    const std::vector<Hit> hits = findHits(pattern);
    ranked.reserve(hits.size());
    for (const quint32 position : sortHits(hits)) {
        const Hit &hit = hits[position];
        ranked.push_back(
            {&tabs_.at(hit.tab), hit.score, hit.field,
             std::span(hitIndices_)
                 .subspan(std::size_t(hit.indicesStart), std::size_t(hit.indicesCount))});
    }
    return ranked;
}

// Fields that are not plain ASCII are prepared only once a pattern may match them: preparing
// one costs microseconds, and most patterns rule most of them out by their characters alone.
void TabSearchIndex::prepareTextsFor(const PreparedText &pattern)
{
    std::vector<PreparedTexts *> waiting;
    for (PreparedTexts &texts : chunks_) {
        if (texts.waitsFor(pattern.characterMask))
            waiting.push_back(&texts);
    }
    inParallelSlices(
        waiting.size(), waiting.size(),
        [&](std::size_t slice, std::size_t, std::size_t) { waiting[slice]->prepareFor(pattern); });
}

std::vector<TabSearchIndex::Hit> TabSearchIndex::findHits(const PreparedText &pattern)
{
    std::vector<qsizetype> &hitIndices = hitIndices_;
    hitIndices.clear();
    // The browser names are few: match each once, not once per tab.
    struct NameHit {
        std::optional<qint64> score;
        std::vector<qsizetype> indices;
    };
    std::array<NameHit, BrowserKind::count> browserHits;
    for (std::size_t kind = 0; kind < BrowserKind::count; ++kind) {
        NameHit &name = browserHits[kind];
        name.score = FuzzyMatcher::match(pattern, names_[browserNames_[kind]], name.indices);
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
        const PreparedTexts &texts = chunks_[std::size_t(prepared.chunk)];
        auto consider = [&](MatchField field, qsizetype handle) {
            const qint64 adjustment = scoreAdjustment(field);
            if (handle < 0 || (bestScore && *bestScore >= highest + adjustment))
                return;
            std::optional<qint64> score = FuzzyMatcher::match(pattern, texts[handle], candidate);
            if (score && (!bestScore || *score + adjustment > *bestScore)) {
                bestScore = *score + adjustment;
                bestField = field;
                best.swap(candidate);
            }
        };
        consider(MatchField::title, prepared.title);
        consider(MatchField::url, prepared.url);
        consider(MatchField::accountHint, prepared.accountHint);
        const NameHit &name = browserHits[std::size_t(tabs_.at(i).browser)];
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

std::vector<quint32> TabSearchIndex::sortHits(const std::vector<Hit> &hits)
{
    const std::vector<qint32> &order = titleOrder(hits);
    std::vector<quint32> ranked(hits.size());
    std::iota(ranked.begin(), ranked.end(), 0);
    const bool scoresFit = std::all_of(hits.begin(), hits.end(), [](const Hit &hit) {
        return hit.score > std::numeric_limits<qint32>::min() &&
               hit.score <= std::numeric_limits<qint32>::max();
    });
    if (!scoresFit) {
        std::stable_sort(ranked.begin(), ranked.end(), [&](quint32 a, quint32 b) {
            if (hits[a].score != hits[b].score)
                return hits[a].score > hits[b].score;
            return order[std::size_t(hits[a].tab)] < order[std::size_t(hits[b].tab)];
        });
        return ranked;
    }
    // Score (descending) and title rank packed into one integer; the hit position, unique and
    // in input order, settles the rest, which makes a plain sort as stable as a stable one.
    struct Keyed {
        quint64 key;
        quint32 hit;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(hits.size());
    for (quint32 i = 0; i < hits.size(); ++i) {
        const auto inverseScore =
            quint64(qint64(std::numeric_limits<qint32>::max()) - hits[i].score);
        keyed.push_back({inverseScore << 32 | quint32(order[std::size_t(hits[i].tab)]), i});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.key != b.key ? a.key < b.key : a.hit < b.hit;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        ranked[i] = keyed[i].hit;
    return ranked;
}

const std::vector<qint32> &TabSearchIndex::titleOrder(const std::vector<Hit> &hits)
{
    if (QLocale() != collatorLocale_) {
        collatorLocale_ = QLocale();
        titleRanks_.clear();
    }
    if (!titleRanks_.empty())
        return titleRanks_;
    // Ranking every title costs a collation key each. Worth it once for the tab list when a
    // query hits much of it (the first keystrokes) and more queries follow; otherwise only the
    // hits are ranked.
    std::vector<qsizetype> tabs;
    if (queries_ == Queries::one || hits.size() * 4 < std::size_t(tabs_.size())) {
        for (const Hit &hit : hits)
            tabs.push_back(hit.tab);
        rankTitles(tabs, hitRanks_);
        return hitRanks_;
    }
    tabs.resize(std::size_t(tabs_.size()));
    for (std::size_t i = 0; i < tabs.size(); ++i)
        tabs[i] = qsizetype(i);
    rankTitles(tabs, titleRanks_);
    return titleRanks_;
}

// Gives each of `tabs` its place among their titles in `ranks` (indexed by tab). Titles that
// collate equal share a place, so they keep their input order in the sort.
void TabSearchIndex::rankTitles(const std::vector<qsizetype> &tabs, std::vector<qint32> &ranks)
{
    std::vector<const QString *> titles(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i)
        titles[i] = &tabs_.at(tabs[i]).title;
    const std::vector<qint32> byPosition = TitleCollation(collatorLocale_).ranks(titles);
    ranks.assign(std::size_t(tabs_.size()), 0);
    for (std::size_t i = 0; i < tabs.size(); ++i)
        ranks[std::size_t(tabs[i])] = byPosition[i];
}

} // namespace pelorin
