#include "core/search/PreparedTexts.h"

#include "core/AsciiText.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <string_view>

namespace pelorin {

namespace {

constexpr char32_t clusterHashFlag = 0x8000'0000;

// FNV-1a over the code points; the flag keeps it apart from every single code point.
char32_t clusterSymbol(const char32_t *begin, const char32_t *end)
{
    if (end - begin == 1)
        return *begin;
    quint32 hash = 2166136261u;
    for (const char32_t *c = begin; c != end; ++c) {
        hash ^= quint32(*c);
        hash *= 16777619u;
    }
    return clusterHashFlag | (hash & ~clusterHashFlag);
}

// CR LF is one character of two code points.
bool holdsCrLf(std::string_view text)
{
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            return true;
    }
    return false;
}

// QString::toLower, which maps each code point on its own, into `out`; ASCII is lowered here,
// only the other stretches go through Qt's tables.
void lowerCase(QStringView text, std::u16string &out)
{
    out.clear();
    const auto *units = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        qsizetype end = at;
        while (end < size && units[end] < 0x80)
            ++end;
        for (; at < end; ++at)
            out += char16_t(AsciiText::lower(units[at]));
        while (end < size && units[end] >= 0x80)
            ++end;
        if (end > at) {
            const QString other = text.sliced(at, end - at).toString().toLower();
            out.append(reinterpret_cast<const char16_t *>(other.constData()),
                       std::size_t(other.size()));
            at = end;
        }
    }
}

// Between two ASCII characters other than CR LF there is always a cluster boundary: every
// character that joins a cluster to its neighbour (marks, joiners, prepended, emoji and
// regional-indicator and Hangul parts) lies outside ASCII.
bool surelyBoundary(const char16_t *units, qsizetype at)
{
    return units[at - 1] < 0x80 && units[at] < 0x80 &&
           !(units[at - 1] == u'\r' && units[at] == u'\n');
}

constexpr std::array<quint64, 128> asciiBits = [] {
    std::array<quint64, 128> bits{};
    for (char32_t c = 0; c < 128; ++c)
        bits[c] = PreparedTexts::characterBit(c);
    return bits;
}();

// The ASCII character a code point becomes once lower-cased and decomposed (a Kelvin sign is a
// k), or -1. One code point gives at most one ASCII character: İ lower-cases to an i and a
// combining dot, which make one character together. Decomposing costs allocations and the
// same letters recur (é, Hangul syllables): `decomposed` keeps the answers for those.
int asciiImage(char32_t point, QHash<char32_t, int> &decomposed)
{
    point = QChar::toLower(point);
    if (point < 0x80)
        return int(point);
    if (QChar::decompositionTag(point) != QChar::Canonical)
        return -1;
    if (const auto known = decomposed.constFind(point); known != decomposed.cend())
        return *known;
    int image = -1;
    const QList<uint> decomposition = QChar::decomposition(point).toUcs4();
    if (decomposition.size() == 1)
        image = asciiImage(decomposition.front(), decomposed);
    decomposed.insert(point, image);
    return image;
}

// Every ASCII character a text may hold once prepared, in order. A pattern of ASCII characters
// matches the text only if it is a subsequence of these: each of its characters must be a
// character of the text, one code point that lower-cases and decomposes to it.
std::string asciiSkeleton(QStringView text, QHash<char32_t, int> &decomposed)
{
    std::string skeleton;
    skeleton.reserve(std::size_t(text.size()));
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text[i];
        if (unit.unicode() < 0x80) {
            skeleton += AsciiText::lower(unit.unicode());
            continue;
        }
        char32_t point = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            point = QChar::surrogateToUcs4(unit, text[++i]);
        if (const int image = asciiImage(point, decomposed); image >= 0)
            skeleton += char(image);
    }
    return skeleton;
}

// Every character class a text can hold once prepared, from its skeleton. Any class but an
// ASCII letter's or digit's may come from a cluster's hash. A few classes too many only cost a
// text its early preparation.
quint64 coveringMask(std::string_view skeleton)
{
    constexpr quint64 letterAndDigitClasses = (quint64(1) << 36) - 1;
    quint64 mask = ~letterAndDigitClasses;
    for (const char c : skeleton)
        mask |= asciiBits[std::size_t(c)];
    return mask;
}

bool isSubsequence(std::string_view pattern, std::string_view text)
{
    std::size_t at = 0;
    for (const char c : pattern) {
        at = text.find(c, at);
        if (at == std::string_view::npos)
            return false;
        ++at;
    }
    return true;
}

} // namespace

bool PreparedText::sameCharacter(qsizetype index, const PreparedText &other,
                                 qsizetype otherIndex) const
{
    const char32_t symbol = symbols[index];
    if (symbol != other.symbols[otherIndex])
        return false;
    if (!(symbol & clusterHashFlag))
        return true;
    const char32_t *begin = codePoints + clusterStarts[index];
    const char32_t *end = codePoints + clusterStarts[index + 1];
    const char32_t *otherBegin = other.codePoints + other.clusterStarts[otherIndex];
    const char32_t *otherEnd = other.codePoints + other.clusterStarts[otherIndex + 1];
    return std::equal(begin, end, otherBegin, otherEnd);
}

void PreparedTexts::reserve(qsizetype texts, qsizetype characters)
{
    entries_.reserve(std::size_t(texts));
    otherForms_.reserve(std::size_t(texts));
    narrow_.reserve(std::size_t(characters + PreparedText::narrowSlack));
}

qsizetype PreparedTexts::add(const QString &text, Forms forms)
{
    Entry entry;
    OtherForms other;
    const bool ascii = addAscii(text, entry, other);
    const qsizetype handle = qsizetype(entries_.size());
    if (!ascii && forms == Forms::onDemand) {
        std::string skeleton = asciiSkeleton(text, asciiImages_);
        entry.mask = coveringMask(skeleton);
        waiting_.push_back({handle, text, std::move(skeleton)});
    } else if (!ascii || forms == Forms::withSymbols) {
        addSymbols(text, entry, other);
    }
    entries_.push_back(entry);
    otherForms_.push_back(other);
    return handle;
}

bool PreparedTexts::waitsFor(quint64 patternMask) const
{
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting &waiting) {
        return (patternMask & ~entries_[std::size_t(waiting.handle)].mask) == 0;
    });
}

void PreparedTexts::prepareFor(const PreparedText &pattern)
{
    const std::string_view asciiPattern =
        pattern.ascii ? std::string_view(pattern.ascii, std::size_t(pattern.length))
                      : std::string_view();
    std::erase_if(waiting_, [&](const Waiting &waiting) {
        Entry &entry = entries_[std::size_t(waiting.handle)];
        if ((pattern.characterMask & ~entry.mask) != 0)
            return false;
        if (pattern.ascii && !isSubsequence(asciiPattern, waiting.skeleton))
            return false;
        addSymbols(waiting.text, entry, otherForms_[std::size_t(waiting.handle)]);
        return true;
    });
}

std::size_t PreparedTexts::appendNarrow(std::size_t size)
{
    const std::size_t start =
        narrow_.empty() ? 0 : narrow_.size() - std::size_t(PreparedText::narrowSlack);
    narrow_.resize(start + size + std::size_t(PreparedText::narrowSlack));
    return start;
}

// The fast path: ASCII lower-cases by itself, each code point is one character, and canonical
// equivalence is identity. The one multi-code-point ASCII character is CR LF.
bool PreparedTexts::addAscii(const QString &text, Entry &entry, OtherForms &forms)
{
    // Every field of every tab passes through here whenever the tab list changes: the text is
    // checked while it is lowered, in one pass.
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    const std::size_t start = appendNarrow(std::size_t(size));
    char *out = narrow_.data() + start;
    if (AsciiText::narrowLowered(units, size, out) < size ||
        holdsCrLf(std::string_view(out, std::size_t(size)))) {
        narrow_.resize(start + PreparedText::narrowSlack);
        return false;
    }
    quint64 mask = 0;
    for (qsizetype i = 0; i < size; ++i)
        mask |= asciiBits[std::size_t(out[i])];
    entry.narrowStart = qsizetype(start);
    forms.ascii = true;
    entry.length = size;
    entry.mask = mask;
    return true;
}

// Most texts that are not plain ASCII are mostly ASCII: their ASCII stretches are one character
// per unit, and only the stretches around other characters go through the segmenter, which
// costs far more per unit. Each such stretch runs from one sure boundary to the next, so it
// segments alone as it does in the whole text.
void PreparedTexts::addSymbols(const QString &text, Entry &entry, OtherForms &forms)
{
    const qsizetype symbolStart = qsizetype(symbols_.size());
    const qsizetype clusterStart = qsizetype(clusterStarts_.size());
    quint64 mask = 0;
    bool allAscii = true;
    const auto addSymbol = [&](char32_t symbol, std::size_t pointStart) {
        clusterStarts_.push_back(quint32(pointStart));
        symbols_.push_back(symbol);
        mask |= characterBit(symbol);
        allAscii = allAscii && symbol < 0x80;
    };
    const auto addCluster = [&](QStringView cluster) {
        const std::size_t pointStart = codePoints_.size();
        appendDecomposed(cluster);
        addSymbol(
            clusterSymbol(codePoints_.data() + pointStart, codePoints_.data() + codePoints_.size()),
            pointStart);
    };

    lowerCase(text, lowered_);
    const char16_t *units = lowered_.data();
    const auto size = qsizetype(lowered_.size());
    std::array<unsigned char, 256> segmenterMemory;
    const auto alone = [&](qsizetype at) {
        return units[at] < 0x80 && (at + 1 == size || surelyBoundary(units, at + 1));
    };
    for (qsizetype at = 0; at < size;) {
        if (alone(at)) {
            // A run of ASCII characters, each alone: its own decomposition and symbol.
            qsizetype end = at + 1;
            while (end < size && alone(end))
                ++end;
            const auto count = std::size_t(end - at);
            const std::size_t points = codePoints_.size();
            const std::size_t symbols = symbols_.size();
            const std::size_t clusters = clusterStarts_.size();
            codePoints_.resize(points + count);
            symbols_.resize(symbols + count);
            clusterStarts_.resize(clusters + count);
            for (std::size_t i = 0; i < count; ++i) {
                const char16_t unit = units[at + qsizetype(i)];
                codePoints_[points + i] = unit;
                symbols_[symbols + i] = unit;
                clusterStarts_[clusters + i] = quint32(points + i);
                mask |= asciiBits[unit];
            }
            at = end;
            continue;
        }
        qsizetype end = at + 1;
        while (end < size && !surelyBoundary(units, end))
            ++end;
        const QStringView stretch(units + at, end - at);
        const bool fits = stretch.size() < qsizetype(segmenterMemory.size());
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch,
                                   fits ? segmenterMemory.data() : nullptr,
                                   fits ? qsizetype(segmenterMemory.size()) : 0);
        qsizetype start = 0;
        for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
            if (next == start)
                continue;
            addCluster(stretch.sliced(start, next - start));
            start = next;
        }
        at = end;
    }
    clusterStarts_.push_back(quint32(codePoints_.size()));

    entry.length = qsizetype(symbols_.size()) - symbolStart;
    entry.mask = mask;
    forms.symbolStart = symbolStart;
    forms.clusterStart = clusterStart;
    // Text that becomes plain ASCII once lower-cased and decomposed (a Kelvin sign) is an ASCII
    // text, so it meets ASCII texts on the fast path.
    if (entry.narrowStart < 0) {
        const std::size_t start = appendNarrow(std::size_t(entry.length));
        entry.narrowStart = qsizetype(start);
        forms.ascii = allAscii;
        for (qsizetype i = 0; i < entry.length; ++i) {
            const char32_t symbol = symbols_[std::size_t(symbolStart + i)];
            narrow_[start + std::size_t(i)] = symbol < 0x80 ? char(symbol) : PreparedText::nonAscii;
        }
    }
}

// Appends the canonical decomposition of one character. Most characters are in it already: no
// code point has a canonical decomposition and their marks are in canonical order. Of the
// others, most are one precomposed code point (é, a Hangul syllable), which recurs: its
// decomposition is kept for the next time.
void PreparedTexts::appendDecomposed(QStringView cluster)
{
    const std::size_t start = codePoints_.size();
    const auto *units = reinterpret_cast<const char16_t *>(cluster.data());
    const qsizetype size = cluster.size();
    int lastClass = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t point = units[i];
        if (QChar::isHighSurrogate(point) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]))
            point = QChar::surrogateToUcs4(char16_t(point), units[++i]);
        const int combiningClass = QChar::combiningClass(point);
        if (QChar::decompositionTag(point) == QChar::Canonical ||
            (combiningClass != 0 && combiningClass < lastClass)) {
            codePoints_.resize(start);
            appendNormalized(cluster, size == (point > 0xFFFF ? 2 : 1) ? point : 0);
            return;
        }
        lastClass = combiningClass;
        codePoints_.push_back(point);
    }
}

void PreparedTexts::appendNormalized(QStringView cluster, char32_t single)
{
    if (single != 0) {
        if (const auto known = decompositions_.constFind(single); known != decompositions_.cend()) {
            codePoints_.append(*known);
            return;
        }
    }
    const QList<uint> points = cluster.toString().normalized(QString::NormalizationForm_D).toUcs4();
    const std::size_t start = codePoints_.size();
    codePoints_.append(points.begin(), points.end());
    if (single != 0)
        decompositions_.insert(single, codePoints_.substr(start));
}

} // namespace pelorin
