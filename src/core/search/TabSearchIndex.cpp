#include "core/search/TabSearchIndex.h"

#include "core/ParallelSlices.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/TitleCollation.h"

#include <algorithm>
#include <utility>

namespace pelorin {

namespace {

// Where a field's places are among its tab's first occurrences; the browser's name has none,
// being matched once per browser.
constexpr std::size_t placeSlot(MatchField field)
{
    return field == MatchField::details ? 3 : std::size_t(field);
}
static_assert(FirstOccurrences::fieldsPerTab == 4);

} // namespace

TabSearchIndex::Preparation::Preparation(QList<Tab> tabs, const std::optional<QLocale> &titleLocale,
                                         TabOrder order)
    : tabs_(inOrder(tabs, order))
    , listed_(std::move(tabs))
    , order_(order)
{
    for (BrowserKind kind : BrowserKind::allCases())
        browserNames_[std::size_t(kind)] = names_.add(kind.displayName());
    severalWindows_ = TabDetails::browsersWithSeveralWindows(tabs_);

    // Large lists are prepared in parallel, each slice of tabs into its own store.
    constexpr std::size_t tabsPerChunk = 512;
    const std::size_t count = std::size_t(tabs_.size());
    const std::size_t chunks = std::max<std::size_t>(1, slicesOf(count, tabsPerChunk));
    chunks_.assign(chunks, Chunk());
    preparedTabs_.assign(count, PreparedTab{0, 0, 0, -1, -1, BrowserKind::safari, false});
    inParallelSlices(count, chunks, [this](std::size_t chunk, std::size_t begin, std::size_t end) {
        PreparedTexts &texts = chunks_[chunk].texts;
        // A window label and a few words: about as long as this.
        constexpr qsizetype detailsLength = 16;
        qsizetype characters = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Tab &tab = tabs_.at(qsizetype(i));
            characters += tab.title.size() + tab.url.size() +
                          (tab.accountHint ? tab.accountHint->size() : 0) + detailsLength;
        }
        texts.reserve(qsizetype(end - begin) * 4, characters);
        // Reused, so no tab's details allocate; the last one's text and handle are kept apart.
        QString details;
        QString lastDetails;
        qint32 lastDetailsHandle = -1;
        for (std::size_t i = begin; i < end; ++i) {
            const Tab &tab = tabs_.at(qsizetype(i));
            // A store holds the texts of one chunk: their handles are small.
            const auto add = [&texts](const QString &text) {
                return qint32(texts.add(text, PreparedTexts::Forms::onDemand));
            };
            PreparedTab &prepared = preparedTabs_[i];
            prepared.chunk = qint32(chunk);
            prepared.title = add(tab.title);
            prepared.url = add(tab.url);
            prepared.accountHint = tab.accountHint ? add(*tab.accountHint) : -1;
            prepared.browser = tab.browser;
            TabDetails::write(tab, severalWindows_, details);
            if (!details.isEmpty()) {
                // Neighbouring tabs of one window mostly say the same: they share one text.
                if (lastDetailsHandle < 0 || details != lastDetails) {
                    lastDetailsHandle = add(details);
                    details.swap(lastDetails);
                }
                prepared.details = lastDetailsHandle;
            }
        }
        FirstOccurrences &firstOccurrences = chunks_[chunk].firstOccurrences;
        firstOccurrences.reset(qsizetype(end - begin));
        for (std::size_t i = begin; i < end; ++i) {
            const PreparedTab &prepared = preparedTabs_[i];
            firstOccurrences.setTab(
                qsizetype(i - begin), texts,
                {prepared.title, prepared.url, prepared.accountHint, prepared.details});
        }
        chunks_[chunk].firstTab = begin;
    });

    if (titleLocale && count > 0) {
        collatorLocale_ = *titleLocale;
        std::vector<const QString *> titles(count);
        for (std::size_t i = 0; i < count; ++i)
            titles[i] = &tabs_.at(qsizetype(i)).title;
        titleRanks_ = TitleCollation(collatorLocale_).ranks(titles);
    }
}

bool TabSearchIndex::Preparation::holds(const QList<Tab> &listed, TabOrder order) const
{
    if (order == order_ && listed == listed_)
        return true;
    if (listed.size() != tabs_.size())
        return false;
    // Compared where they are: no tab is copied.
    const std::vector<qsizetype> positions = positionsInOrder(listed, order);
    for (qsizetype i = 0; i < tabs_.size(); ++i) {
        if (!(tabs_.at(i) == listed.at(positions[std::size_t(i)])))
            return false;
    }
    return true;
}

TabSearchIndex::TabSearchIndex(Queries queries)
    : queries_(queries)
{
}

void TabSearchIndex::setTabs(const QList<Tab> &tabs)
{
    if (tabs == prepared_.tabs_)
        return;
    setTabs(Preparation(tabs));
}

void TabSearchIndex::setTabs(Preparation &&prepared)
{
    prepared_ = std::move(prepared);
    forgetRanking();
}

void TabSearchIndex::setTabOrder(TabOrder order)
{
    if (order == order_)
        return;
    order_ = order;
    forgetRanking();
}

void TabSearchIndex::forgetRanking()
{
    ranking_.clear();
    lastPattern_.reset();
    lastHitsComplete_ = false;
}

void TabSearchIndex::hide(quint32 tab)
{
    PreparedTab &prepared = prepared_.preparedTabs_[tab];
    if (prepared.hidden)
        return;
    prepared.hidden = true;
    ranking_.remove(tab);
}

void TabSearchIndex::unhide(quint32 tab)
{
    PreparedTab &prepared = prepared_.preparedTabs_[tab];
    if (!prepared.hidden)
        return;
    prepared.hidden = false;
    lastHitsComplete_ = false;
}

const TabRanking &TabSearchIndex::rank(const QString &query)
{
    ++statistics_.rankings;
    ranking_.tabs_ = prepared_.tabs_;
    ranking_.severalWindows_ = prepared_.severalWindows_;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        lastPattern_.reset();
        lastHitsComplete_ = false;
        hitBuffer_.clear();
        for (std::size_t i = 0; i < prepared_.preparedTabs_.size(); ++i) {
            if (!prepared_.preparedTabs_[i].hidden)
                hitBuffer_.push_back({0, quint32(i), MatchField::title});
        }
        ranking_.setAll(hitBuffer_);
        return ranking_;
    }

    PreparedTexts patternText;
    patternText.add(trimmed, PreparedTexts::Forms::withSymbols);
    const bool narrowed = extendsLastPattern(patternText[0]);
    if (narrowed)
        ++statistics_.narrowed;
    // The ranking reads the pattern again for the hits that are read. A view points into its
    // store's buffers: take it once the store has moved.
    lastPatternText_ = std::move(patternText);
    lastPattern_ = lastPatternText_[0];
    const PreparedText &pattern = *lastPattern_;
    prepareTextsFor(pattern);
    findHits(pattern, narrowed ? &ranking_.hits_ : nullptr, hitBuffer_);
    // Tabs in recency order break ties by that order alone: no title is read.
    ranking_.setHits(hitBuffer_, order_ == TabOrder::asListed ? &titleOrder(hitBuffer_) : nullptr,
                     *this);
    lastHitsComplete_ = true;
    return ranking_;
}

bool TabSearchIndex::extendsLastPattern(const PreparedText &pattern) const
{
    if (!lastPattern_ || !lastHitsComplete_ || pattern.length < lastPattern_->length)
        return false;
    // Compared as characters: "cafe" is not the start of "cafe\u0301", whose last character is
    // an accented e.
    for (qsizetype i = 0; i < lastPattern_->length; ++i) {
        if (!pattern.sameCharacter(i, *lastPattern_, i))
            return false;
    }
    return true;
}

// Fields that are not plain ASCII are prepared only once a pattern may match them: preparing
// one costs microseconds, and most patterns rule most of them out by their characters alone.
void TabSearchIndex::prepareTextsFor(const PreparedText &pattern)
{
    std::vector<Chunk *> waiting;
    for (Chunk &chunk : prepared_.chunks_) {
        if (chunk.texts.waitsFor(pattern.characterMask))
            waiting.push_back(&chunk);
    }
    inParallelSlices(waiting.size(), waiting.size(),
                     [&](std::size_t slice, std::size_t, std::size_t) {
                         Chunk &chunk = *waiting[slice];
                         chunk.texts.prepareFor(pattern);
                         chunk.firstOccurrences.placeWaiting(chunk.texts);
                     });
}

// The first tabs tell what the rest will cost: a pattern whose characters many fields hold (the
// first keystrokes) sends them to the matcher, and has the rest scanned in slices on several
// cores. Most patterns rule most fields out by their characters, and a scan of those costs
// less than waking a helper; so does one of a single character, read from the first places.
void TabSearchIndex::findHits(const PreparedText &pattern, const std::vector<Hit> *candidates,
                              std::vector<Hit> &hits)
{
    // The browser names are few: match each once, not once per tab.
    BrowserScores browserScores;
    for (std::size_t kind = 0; kind < BrowserKind::count; ++kind) {
        browserScores[kind] =
            FuzzyMatcher::score(pattern, prepared_.names_[prepared_.browserNames_[kind]]);
        if (browserScores[kind] != FuzzyMatcher::noMatch)
            browserScores[kind] += scoreAdjustment(MatchField::browser);
    }

    constexpr std::size_t firstTabs = 512;
    constexpr std::size_t tabsPerSlice = 1024;
    // Fields expected to go to the matcher in the rest for it to be worth sharing: tens of
    // microseconds of work, where waking a helper costs a few.
    constexpr std::size_t sharedMatches = 1000;
    const auto count =
        std::size_t(candidates ? candidates->size() : prepared_.preparedTabs_.size());
    hits.clear();
    hits.reserve(count);
    const std::size_t first = std::min(count, firstTabs);
    const std::size_t matched = scanTabs(pattern, browserScores, candidates, 0, first, hits);
    const std::size_t rest = count - first;
    const std::size_t slices = slicesOf(rest, tabsPerSlice);
    if (slices <= 1 || matched * rest < sharedMatches * first) {
        scanTabs(pattern, browserScores, candidates, first, count, hits);
        return;
    }
    sliceHits_.resize(std::max(sliceHits_.size(), slices));
    inParallelSlices(rest, slices, [&](std::size_t slice, std::size_t begin, std::size_t end) {
        // Filled on the helper's own stack: the slices' vectors sit side by side, and growing
        // them in place would pass their cache line between the cores at every hit.
        std::vector<Hit> out = std::move(sliceHits_[slice]);
        out.clear();
        out.reserve(end - begin);
        scanTabs(pattern, browserScores, candidates, first + begin, first + end, out);
        sliceHits_[slice] = std::move(out);
    });
    for (std::size_t slice = 0; slice < slices; ++slice)
        hits.insert(hits.end(), sliceHits_[slice].begin(), sliceHits_[slice].end());
}

std::size_t TabSearchIndex::scanTabs(const PreparedText &pattern,
                                     const BrowserScores &browserScores,
                                     const std::vector<Hit> *candidates, std::size_t begin,
                                     std::size_t end, std::vector<Hit> &hits) const
{
    // An ASCII pattern reads where its first character first occurs in each field, when the
    // chunks keep that character's places; the scan without them is a loop of its own, so the
    // queries that cannot use them pay nothing for them.
    if (FirstOccurrences::columnOf(pattern.ascii ? pattern.narrow[0] : '\0') >= 0)
        return scanTabsWith<true>(pattern, browserScores, candidates, begin, end, hits);
    return scanTabsWith<false>(pattern, browserScores, candidates, begin, end, hits);
}

template <bool readsPlaces>
std::size_t TabSearchIndex::scanTabsWith(const PreparedText &pattern,
                                         const BrowserScores &browserScores,
                                         const std::vector<Hit> *candidates, std::size_t begin,
                                         std::size_t end, std::vector<Hit> &hits) const
{
    std::size_t matched = 0;
    // Scores are plain integers, FuzzyMatcher::noMatch below every score.
    const qint64 highest = FuzzyMatcher::highestScore(pattern.length);
    qint32 placesChunk = -1; // whose places chunkPlaces points at
    const FirstOccurrences::Place *chunkPlaces = nullptr;
    for (std::size_t candidate = begin; candidate < end; ++candidate) {
        const std::size_t i = candidates ? (*candidates)[candidate].tab : candidate;
        const PreparedTab &prepared = prepared_.preparedTabs_[i];
        if (prepared.hidden)
            continue;
        const Chunk &chunk = prepared_.chunks_[std::size_t(prepared.chunk)];
        qint64 bestScore = FuzzyMatcher::noMatch;
        MatchField bestField = MatchField::title;
        // A later field replaces the best only with a strictly higher score.
        const auto offer = [&](MatchField field, qint64 score) {
            if (score != FuzzyMatcher::noMatch && score + scoreAdjustment(field) > bestScore) {
                bestScore = score + scoreAdjustment(field);
                bestField = field;
            }
        };
        // So a field that cannot exceed it is not matched at all.
        const auto match = [&](MatchField field, qsizetype handle) {
            if (handle < 0 || bestScore >= highest + scoreAdjustment(field) ||
                !chunk.texts.mayMatch(handle, pattern))
                return;
            ++matched;
            offer(field, FuzzyMatcher::score(pattern, pattern.ascii ? chunk.texts.narrowForm(handle)
                                                                    : chunk.texts[handle]));
        };
        // The browser's name is matched once per browser, before the scan; it ranks between
        // the account hint and the details.
        const auto offerName = [&] {
            const qint64 name = browserScores[std::size_t(prepared.browser)];
            if (name > bestScore) {
                bestScore = name;
                bestField = MatchField::browser;
            }
        };
        if constexpr (!readsPlaces) {
            match(MatchField::title, prepared.title);
            match(MatchField::url, prepared.url);
            match(MatchField::accountHint, prepared.accountHint);
            offerName();
            match(MatchField::details, prepared.details);
        } else {
            if (prepared.chunk != placesChunk) {
                placesChunk = prepared.chunk;
                chunkPlaces = chunk.firstOccurrences.placesOf(pattern.narrow[0]);
            }
            const FirstOccurrences::Place *places =
                chunkPlaces + (i - chunk.firstTab) * FirstOccurrences::fieldsPerTab;
            const auto consider = [&](MatchField field, qsizetype handle) {
                const FirstOccurrences::Place place = places[placeSlot(field)];
                if (place == FirstOccurrences::absent)
                    return;
                if (place == FirstOccurrences::unknown)
                    return match(field, handle);
                if (pattern.length == 1)
                    return offer(field, FirstOccurrences::score(place));
                // No hit starts before the first character's first place.
                const qint64 bound = FuzzyMatcher::highestScoreFrom(
                    FirstOccurrences::position(place), pattern.length);
                if (bestScore < bound + scoreAdjustment(field))
                    match(field, handle);
            };
            consider(MatchField::title, prepared.title);
            consider(MatchField::url, prepared.url);
            consider(MatchField::accountHint, prepared.accountHint);
            offerName();
            consider(MatchField::details, prepared.details);
        }
        if (bestScore != FuzzyMatcher::noMatch)
            hits.push_back({bestScore, quint32(i), bestField});
    }
    return matched;
}

QList<qsizetype> TabSearchIndex::matchIndices(quint32 tab, MatchField field) const
{
    if (!lastPattern_)
        return {};
    const PreparedTab &prepared = prepared_.preparedTabs_[tab];
    const PreparedTexts &texts = prepared_.chunks_[std::size_t(prepared.chunk)].texts;
    PreparedText text;
    switch (field) {
    case MatchField::title:
        text = texts[prepared.title];
        break;
    case MatchField::url:
        text = texts[prepared.url];
        break;
    case MatchField::accountHint:
        if (prepared.accountHint < 0)
            return {};
        text = texts[prepared.accountHint];
        break;
    case MatchField::browser:
        text = prepared_.names_[prepared_.browserNames_[std::size_t(prepared.browser)]];
        break;
    case MatchField::details:
        if (prepared.details < 0)
            return {};
        text = texts[prepared.details];
        break;
    }
    std::vector<qsizetype> indices;
    if (!FuzzyMatcher::match(*lastPattern_, text, indices))
        return {};
    return QList<qsizetype>(indices.begin(), indices.end());
}

const std::vector<qint32> &TabSearchIndex::titleOrder(const std::vector<Hit> &hits)
{
    if (QLocale() != prepared_.collatorLocale_) {
        prepared_.collatorLocale_ = QLocale();
        prepared_.titleRanks_.clear();
    }
    if (!prepared_.titleRanks_.empty())
        return prepared_.titleRanks_;
    // Ranking every title costs a collation key each. Worth it once for the tab list when a
    // query hits much of it (the first keystrokes) and more queries follow; otherwise only the
    // hits are ranked.
    std::vector<quint32> tabs;
    if (queries_ == Queries::one || hits.size() * 4 < std::size_t(prepared_.tabs_.size())) {
        for (const Hit &hit : hits)
            tabs.push_back(hit.tab);
        rankTitles(tabs, hitRanks_);
        return hitRanks_;
    }
    tabs.resize(std::size_t(prepared_.tabs_.size()));
    for (std::size_t i = 0; i < tabs.size(); ++i)
        tabs[i] = quint32(i);
    rankTitles(tabs, prepared_.titleRanks_);
    return prepared_.titleRanks_;
}

// Gives each of `tabs` its place among their titles in `ranks` (indexed by tab). Titles that
// collate equal share a place, so they keep their input order in the sort.
void TabSearchIndex::rankTitles(const std::vector<quint32> &tabs, std::vector<qint32> &ranks)
{
    std::vector<const QString *> titles(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i)
        titles[i] = &prepared_.tabs_.at(qsizetype(tabs[i])).title;
    const std::vector<qint32> byPosition = TitleCollation(prepared_.collatorLocale_).ranks(titles);
    ranks.assign(std::size_t(prepared_.tabs_.size()), 0);
    for (std::size_t i = 0; i < tabs.size(); ++i)
        ranks[std::size_t(tabs[i])] = byPosition[i];
}

} // namespace pelorin
