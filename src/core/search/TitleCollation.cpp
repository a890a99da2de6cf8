#include "core/search/TitleCollation.h"

#include "core/AsciiText.h"
#include "core/ParallelSlices.h"

#include <QCollator>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

namespace pelorin {

namespace {

// Titles by ICU collation key. A key costs about a microsecond, comparing two is cheap.
struct CollationKeys {
    struct Entry {
        QCollatorSortKey key;
        qint32 position;
    };

    QCollator collator; // one per thread: a collator may not be shared

    CollationKeys(const QLocale &locale, std::span<const QString *const>)
        : collator(locale)
    {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    Entry entry(const QString &title, qint32 position) const
    {
        return {collator.sortKey(title), position};
    }

    static int compare(const Entry &a, const Entry &b) { return a.key.compare(b.key); }
};

// Titles by folded UTF-16, the C locale's case-insensitive order. Each title gets a key of
// its folded units, which compare as QString::compare compares them.
class FoldedTitles {
public:
    struct Entry {
        quint64 prefix; // the key's first eight bytes, most significant first
        const char *key;
        qint32 length;
        qint32 position;
    };

    FoldedTitles(const QLocale &, std::span<const QString *const> titles)
    {
        qsizetype units = 0;
        for (const QString *title : titles)
            units += title->size();
        // Never reallocated, so entries may point into it.
        keys_ = std::make_unique_for_overwrite<char[]>(std::size_t(units) * maxBytesPerUnit);
        end_ = keys_.get();
    }

    Entry entry(const QString &title, qint32 position)
    {
        char *const key = end_;
        const auto *units = reinterpret_cast<const char16_t *>(title.constData());
        const qsizetype size = title.size();
        for (qsizetype at = 0; at < size; ++at) {
            // ASCII folds to lower case, a stretch at a time.
            const qsizetype ascii = AsciiText::narrowLowered(units + at, size - at, end_);
            end_ += ascii;
            at += ascii;
            if (at == size)
                break;
            // A low surrogate after a high one counts as the folded pair it ends.
            const char16_t unit = units[at];
            const bool endsPair =
                at > 0 && QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(units[at - 1]);
            appendOrdered(QChar::toCaseFolded(endsPair ? QChar::surrogateToUcs4(units[at - 1], unit)
                                                       : char32_t(unit)));
        }
        const auto length = qint32(end_ - key);
        quint64 prefix = 0;
        for (qint32 i = 0; i < 8; ++i)
            prefix = prefix << 8 | (i < length ? quint8(key[i]) : 0);
        return {prefix, key, length, position};
    }

    static int compare(const Entry &a, const Entry &b)
    {
        // Padding with zeros keeps a key that begins another from sorting after it.
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        if (const int bytes = std::memcmp(a.key, b.key, std::size_t(std::min(a.length, b.length))))
            return bytes;
        return a.length - b.length;
    }

private:
    // A surrogate pair takes at most 3 + 4 bytes.
    static constexpr std::size_t maxBytesPerUnit = 4;

    // UTF-8's layout, which orders bytes as it orders values; surrogate values included.
    void appendOrdered(char32_t value)
    {
        if (value < 0x80) { // the Kelvin sign folds to k
            *end_++ = char(value);
            return;
        }
        if (value < 0x800) {
            *end_++ = char(0xC0 | value >> 6);
        } else if (value < 0x10000) {
            *end_++ = char(0xE0 | value >> 12);
            *end_++ = char(0x80 | (value >> 6 & 0x3F));
        } else {
            *end_++ = char(0xF0 | value >> 18);
            *end_++ = char(0x80 | (value >> 12 & 0x3F));
            *end_++ = char(0x80 | (value >> 6 & 0x3F));
        }
        *end_++ = char(0x80 | (value & 0x3F));
    }

    std::unique_ptr<char[]> keys_;
    char *end_ = nullptr;
};

// Long lists are sorted in parallel slices, then merged.
template <typename Order>
std::vector<qint32> ranksBy(const QLocale &locale, std::span<const QString *const> titles)
{
    using Entry = typename Order::Entry;
    const auto before = [](const Entry &a, const Entry &b) { return Order::compare(a, b) < 0; };
    constexpr std::size_t smallestSlice = 1024;
    struct Slice {
        std::optional<Order> order; // holds what the entries point to
        std::vector<Entry> entries;
    };
    std::vector<Slice> slices(std::clamp<std::size_t>(titles.size() / smallestSlice, 1,
                                                      std::size_t(QThread::idealThreadCount())));
    inParallelSlices(
        titles.size(), slices.size(), [&](std::size_t index, std::size_t begin, std::size_t end) {
            Slice &slice = slices[index];
            Order &order = slice.order.emplace(locale, titles.subspan(begin, end - begin));
            slice.entries.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i)
                slice.entries.push_back(order.entry(*titles[i], qint32(i)));
            std::sort(slice.entries.begin(), slice.entries.end(), before);
        });

    std::vector<Entry> sorted;
    sorted.reserve(titles.size());
    for (Slice &slice : slices) {
        const auto middle =
            sorted.insert(sorted.end(), std::make_move_iterator(slice.entries.begin()),
                          std::make_move_iterator(slice.entries.end()));
        std::inplace_merge(sorted.begin(), middle, sorted.end(), before);
    }

    std::vector<qint32> ranks(titles.size());
    qint32 rank = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && before(sorted[i - 1], sorted[i]))
            ++rank;
        ranks[std::size_t(sorted[i].position)] = rank;
    }
    return ranks;
}

} // namespace

TitleCollation::TitleCollation(const QLocale &locale)
    : locale_(locale)
{
}

std::vector<qint32> TitleCollation::ranks(std::span<const QString *const> titles) const
{
    // QCollator's own test for the C locale, under which its keys ignore the case setting.
    if (locale_.language() == QLocale::C)
        return ranksBy<FoldedTitles>(locale_, titles);
    return ranksBy<CollationKeys>(locale_, titles);
}

} // namespace pelorin
