#include "core/search/TabRanking.h"

#include "core/search/TabSearchIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <span>

namespace pelorin {

namespace {

// How many rows come ordered before the rest: about a screen of the panel's list.
constexpr qsizetype firstScreen = 32;

// Sorts distinct integers a byte at a time, least significant first: for the thousands of
// hits of a short query, several times faster than comparison sorting them. Each pass keeps the
// order of equal bytes, so keys already in the order of their bits below `fromBit` need only the
// bits above sorted.
void radixSort(std::span<quint64> keys, int fromBit = 0)
{
    const quint64 highest = *std::max_element(keys.begin(), keys.end());
    std::vector<quint64> buffer(keys.size());
    std::span<quint64> from = keys;
    std::span<quint64> to = buffer;
    const int bits = int(std::bit_width(highest));
    for (int shift = fromBit; shift < bits; shift += 8) {
        std::array<std::size_t, 257> starts{};
        for (const quint64 key : from)
            ++starts[(key >> shift & 0xFF) + 1];
        for (std::size_t digit = 1; digit < starts.size(); ++digit)
            starts[digit] += starts[digit - 1];
        for (const quint64 key : from)
            to[starts[key >> shift & 0xFF]++] = key;
        std::swap(from, to);
    }
    if (from.data() != keys.data())
        std::copy(from.begin(), from.end(), keys.begin());
}

} // namespace

void TabRanking::setHits(std::vector<Hit> &hits, const std::vector<qint32> *titleRanks,
                         const TabSearchIndex &index)
{
    hits_.swap(hits);
    titleRanks_ = titleRanks;
    index_ = &index;
    orderedUpTo_ = 0;
    order_.resize(hits_.size());
    if (hits_.empty())
        return;

    // Higher scores first, then lower title ranks, then earlier tabs: packed into one integer
    // (the inverted score, the title rank, the hit position, which follows tab order) whenever
    // they fit, which they do for any realistic list. A plain integer sort then orders them.
    qint64 lowest = hits_.front().score;
    qint64 highest = lowest;
    qint32 lastRank = 0;
    for (const Hit &hit : hits_) {
        lowest = std::min(lowest, hit.score);
        highest = std::max(highest, hit.score);
        if (titleRanks)
            lastRank = std::max(lastRank, (*titleRanks)[hit.tab]);
    }
    const auto scoreSpan = quint64(highest) - quint64(lowest);
    positionBits_ = std::bit_width(quint64(hits_.size() - 1));
    const int rankBits = std::bit_width(quint64(lastRank));
    packed_ = std::bit_width(scoreSpan) + rankBits + positionBits_ <= 64;
    if (!packed_) {
        std::iota(order_.begin(), order_.end(), quint64(0));
        return;
    }
    for (std::size_t i = 0; i < hits_.size(); ++i) {
        const quint64 inverseScore = quint64(highest) - quint64(hits_[i].score);
        const auto titleRank = titleRanks ? quint64((*titleRanks)[hits_[i].tab]) : 0;
        order_[i] = (inverseScore << rankBits | titleRank) << positionBits_ | i;
    }
}

void TabRanking::setAll(std::vector<Hit> &hits)
{
    hits_.swap(hits);
    titleRanks_ = nullptr;
    index_ = nullptr;
    order_.resize(hits_.size());
    std::iota(order_.begin(), order_.end(), quint64(0));
    packed_ = false;
    positionBits_ = 0;
    orderedUpTo_ = size();
}

void TabRanking::clear()
{
    std::vector<Hit> none;
    setAll(none);
    tabs_ = {};
}

void TabRanking::remove(quint32 tab)
{
    const auto found = std::find_if(order_.begin(), order_.end(),
                                    [&](quint64 key) { return hits_[positionOf(key)].tab == tab; });
    if (found == order_.end())
        return;
    const auto ordered = order_.begin() + orderedUpTo_;
    if (found >= ordered) {
        // Untouched keys stay in hit order: the sort may count on it.
        order_.erase(found);
        return;
    }
    // The ordered rows below it move up, and the best of the rest, if any, joins them at the
    // end; the last key takes its place among the rest, which are in no order.
    std::rotate(found, found + 1, ordered);
    if (ordered == order_.end()) {
        --orderedUpTo_;
    } else {
        const auto best = std::min_element(ordered, order_.end(),
                                           [this](quint64 a, quint64 b) { return before(a, b); });
        *(ordered - 1) = *best;
        *best = order_.back();
    }
    order_.pop_back();
}

bool TabRanking::before(quint64 a, quint64 b) const
{
    if (packed_)
        return a < b;
    const Hit &x = hits_[a];
    const Hit &y = hits_[b];
    if (x.score != y.score)
        return x.score > y.score;
    if (titleRanks_) {
        const qint32 xRank = (*titleRanks_)[x.tab];
        const qint32 yRank = (*titleRanks_)[y.tab];
        if (xRank != yRank)
            return xRank < yRank;
    }
    return a < b;
}

void TabRanking::orderUpTo(qsizetype count) const
{
    if (count <= orderedUpTo_)
        return;
    const auto better = [this](quint64 a, quint64 b) { return before(a, b); };
    const auto sortRange = [&](qsizetype begin, qsizetype middle, qsizetype end) {
        const auto first = order_.begin() + begin;
        const auto last = order_.begin() + end;
        if (middle < end) {
            if (packed_)
                std::partial_sort(first, order_.begin() + middle, last);
            else
                std::partial_sort(first, order_.begin() + middle, last, better);
        } else if (packed_) {
            // Untouched, the keys are in hit order, which their low bits hold.
            radixSort(std::span(first, last), begin == 0 ? positionBits_ : 0);
        } else {
            std::sort(first, last, better);
        }
    };
    // The first screen is picked from all hits; the rest, all behind it, are ordered at once
    // when a row past it is read.
    if (orderedUpTo_ == 0 && count <= firstScreen && size() > firstScreen) {
        sortRange(0, firstScreen, size());
        orderedUpTo_ = firstScreen;
        return;
    }
    sortRange(orderedUpTo_, size(), size());
    orderedUpTo_ = size();
}

quint32 TabRanking::positionOf(quint64 key) const
{
    return packed_ ? quint32(key & ((quint64(1) << positionBits_) - 1)) : quint32(key);
}

quint32 TabRanking::positionAt(qsizetype position) const
{
    Q_ASSERT(position >= 0 && position < size());
    orderUpTo(position + 1);
    return positionOf(order_[std::size_t(position)]);
}

RankedHit TabRanking::hit(qsizetype position) const
{
    const Hit &hit = hits_[positionAt(position)];
    return {&tabs_.at(hit.tab), hit.score, hit.field,
            index_ ? index_->matchIndices(hit.tab, hit.field) : QList<qsizetype>()};
}

SearchResult TabRanking::result(qsizetype position) const
{
    RankedHit ranked = hit(position);
    return {*ranked.tab, ranked.score, std::move(ranked.matchIndices), ranked.field,
            windowLabel(*ranked.tab)};
}

QList<SearchResult> TabRanking::results() const
{
    orderAll();
    QList<SearchResult> list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(result(i));
    return list;
}

qsizetype TabRanking::indexOf(const QString &resultID) const
{
    QString id; // reused: no allocation per row
    for (qsizetype i = 0; i < size(); ++i) {
        id.resize(0);
        tabs_.at(hits_[positionAt(i)].tab).appendID(id);
        if (id == resultID)
            return i;
    }
    return -1;
}

} // namespace pelorin
