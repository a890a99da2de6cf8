#include "core/search/FuzzyMatcher.h"

#include "core/search/ByteBlocks.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace pelorin::FuzzyMatcher {

namespace {

std::optional<qint64> toOptional(qint64 score)
{
    return score == noMatch ? std::nullopt : std::optional<qint64>(score);
}

constexpr bool isWordSeparator(char32_t c)
{
    return c == U' ' || c == U'-' || c == U'_';
}

// What the character before a hit adds: looked up for a byte, where tests would be branches
// the processor often guesses wrong on the thousands of hits of a short query.
struct BytePoints {
    std::array<qint16, 256> afterWordSeparator{};
    std::array<bool, 256> separatesParts{};
};

constexpr BytePoints bytePoints = [] {
    BytePoints points;
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = char32_t(byte);
        points.afterWordSeparator[std::size_t(byte)] = isWordSeparator(c) ? 8 : 0;
        points.separatesParts[std::size_t(byte)] = separatesParts(c);
    }
    return points;
}();

qint64 wordStartBonus(char before)
{
    return bytePoints.afterWordSeparator[std::size_t(quint8(before))];
}

qint64 wordStartBonus(char32_t before)
{
    return isWordSeparator(before) ? 8 : 0;
}

bool afterSeparator(char before)
{
    return bytePoints.separatesParts[std::size_t(quint8(before))];
}

bool afterSeparator(char32_t before)
{
    return separatesParts(before);
}

// The two forms a text is matched in: narrow bytes for an ASCII pattern, where equal units are
// equal characters, and symbols for any other, where an equal hash symbol still has to be
// confirmed against its code points.
struct AsciiUnits {
    using Unit = char;
    static const char *units(const PreparedText &text) { return text.narrow; }
    static bool confirm(const PreparedText &, qsizetype, const PreparedText &, qsizetype)
    {
        return true;
    }
    static qsizetype find(const char *begin, qsizetype size, char wanted)
    {
        const void *found = std::memchr(begin, wanted, std::size_t(size));
        return found ? static_cast<const char *>(found) - begin : -1;
    }
};

// The narrow form as the shortcuts read it: in blocks, which may run into the slack behind it.
struct NarrowBlocks : AsciiUnits {
    static qsizetype find(const char *begin, qsizetype size, char wanted)
    {
        for (qsizetype at = 0; at < size; at += ByteBlocks::size) {
            const quint64 found =
                ByteBlocks::positionsOf(begin + at, wanted) & ByteBlocks::firstBits(size - at);
            if (found != 0)
                return at + std::countr_zero(found);
        }
        return -1;
    }
};

struct SymbolUnits {
    using Unit = char32_t;
    static const char32_t *units(const PreparedText &text) { return text.symbols; }
    static bool confirm(const PreparedText &text, qsizetype at, const PreparedText &pattern,
                        qsizetype patternAt)
    {
        return text.sameCharacter(at, pattern, patternAt);
    }
    static qsizetype find(const char32_t *begin, qsizetype size, char32_t wanted)
    {
        const std::u32string_view range(begin, std::size_t(size));
        const std::size_t found = range.find(wanted);
        return found == std::u32string_view::npos ? -1 : qsizetype(found);
    }
};

template <typename Form>
qsizetype findContiguous(const PreparedText &pattern, const PreparedText &text, qsizetype from)
{
    using Unit = typename Form::Unit;
    const std::basic_string_view<Unit> haystack(Form::units(text), std::size_t(text.length));
    const std::basic_string_view<Unit> needle(Form::units(pattern), std::size_t(pattern.length));
    for (auto at = std::size_t(from);; ++at) {
        at = haystack.find(needle, at);
        if (at == std::basic_string_view<Unit>::npos)
            return -1;
        bool confirmed = true;
        for (qsizetype k = 0; confirmed && k < pattern.length; ++k)
            confirmed = Form::confirm(text, qsizetype(at) + k, pattern, k);
        if (confirmed)
            return qsizetype(at);
    }
}

// Where a walk's matched positions go: all of them, or only the first and the last, which is all
// a score needs.
struct AllPositions {
    std::vector<qsizetype> &indices;

    void clear() { indices.clear(); }
    void add(qsizetype at) { indices.push_back(at); }
    qsizetype first() const { return indices.front(); }
    qsizetype last() const { return indices.back(); }
    void setContiguous(qsizetype start, qsizetype length)
    {
        indices.clear();
        for (qsizetype k = 0; k < length; ++k)
            indices.push_back(start + k);
    }
};

struct EndPositions {
    qsizetype firstAt = -1;
    qsizetype lastAt = -1;

    void clear() { firstAt = lastAt = -1; }
    void add(qsizetype at)
    {
        if (firstAt < 0)
            firstAt = at;
        lastAt = at;
    }
    qsizetype first() const { return firstAt; }
    qsizetype last() const { return lastAt; }
    void setContiguous(qsizetype, qsizetype) {}
};

template <typename Form>
qint64 contiguousScore(const PreparedText &text, qsizetype start, qsizetype patternLength)
{
    // Read whether needed or not (the first unit when there is none before), so choosing the
    // base is no branch.
    const auto before = Form::units(text)[start == 0 ? 0 : start - 1];
    return FuzzyMatcher::contiguousScore(start, afterSeparator(before), patternLength);
}

// The first occurrence of the pattern's one character: a contiguous hit, scored by its place.
template <typename Form, typename Positions>
qint64 matchOneCharacter(const PreparedText &pattern, const PreparedText &text,
                         Positions &positions)
{
    positions.clear();
    const auto *t = Form::units(text);
    const auto wanted = Form::units(pattern)[0];
    for (qsizetype from = 0; from < text.length;) {
        const qsizetype offset = Form::find(t + from, text.length - from, wanted);
        if (offset < 0)
            break;
        const qsizetype at = from + offset;
        if (Form::confirm(text, at, pattern, 0)) {
            positions.add(at);
            return contiguousScore<Form>(text, at, 1);
        }
        from = at + 1;
    }
    return noMatch;
}

// The subsequence score as a walk takes its positions: every skipped character costs one
// point and ends the streak; characters after the last match cost nothing.
struct SubsequenceScore {
    qint64 score = 0;
    qint64 streak = 0;
    qsizetype next = 0; // where the next pattern character is looked for

    template <typename Unit> void take(qsizetype at, const Unit *text)
    {
        if (at > next) {
            score -= at - next;
            streak = 0;
        }
        streak += 1;
        score += 10 + 5 * streak;
        const auto before = text[at == 0 ? 0 : at - 1];
        score += at == 0 ? 15 : wordStartBonus(before);
        next = at + 1;
    }
};

// The greedy subsequence walk: jumping to the next occurrence of each pattern character is the
// character-by-character walk.
template <typename Form, typename Positions>
qint64 walkSubsequence(const PreparedText &pattern, const PreparedText &text, Positions &positions)
{
    const auto *t = Form::units(text);
    const auto *p = Form::units(pattern);
    const qsizetype n = text.length;
    SubsequenceScore walk;
    for (qsizetype k = 0; k < pattern.length; ++k) {
        qsizetype at = -1;
        for (qsizetype from = walk.next; from < n;) {
            const qsizetype offset = Form::find(t + from, n - from, p[k]);
            if (offset < 0)
                break;
            if (Form::confirm(text, from + offset, pattern, k)) {
                at = from + offset;
                break;
            }
            from += offset + 1;
        }
        if (at < 0)
            return noMatch;
        walk.take(at, t);
        positions.add(at);
    }
    return walk.score;
}

template <typename Form, typename Positions>
qint64 walkForm(const PreparedText &pattern, const PreparedText &text, Positions &positions)
{
    // The walk runs first because it is also the cheapest test for any hit: a text without the
    // pattern as a subsequence has no contiguous occurrence either. A contiguous occurrence
    // cannot start before the walk's first position; when the walk found one there, it is it.
    positions.clear();
    const qint64 subsequenceScore = walkSubsequence<Form>(pattern, text, positions);
    if (subsequenceScore == noMatch)
        return noMatch;
    const qsizetype m = pattern.length;
    const qsizetype first = positions.first();
    const qsizetype start =
        positions.last() - first == m - 1 ? first : findContiguous<Form>(pattern, text, first + 1);
    if (start < 0)
        return subsequenceScore;
    positions.setContiguous(start, m);
    return contiguousScore<Form>(text, start, m);
}

// The first start from `from` on where the ASCII pattern occurs whole in a narrow text, a block
// of starts at a time: a start survives each pattern character found at its offset.
qsizetype findContiguousNarrow(const PreparedText &pattern, const PreparedText &text,
                               qsizetype from)
{
    const qsizetype lastStart = text.length - pattern.length;
    for (qsizetype block = from; block <= lastStart; block += ByteBlocks::size) {
        quint64 starts = ByteBlocks::firstBits(lastStart - block + 1);
        for (qsizetype k = 0; k < pattern.length && starts != 0; ++k)
            starts &= ByteBlocks::positionsOf(text.narrow + block + k, pattern.narrow[k]);
        if (starts != 0)
            return block + std::countr_zero(starts);
    }
    return -1;
}

// walkForm for an ASCII pattern on a narrow text, a block of 64 bytes at a time: the places of
// a pattern character in the block are one comparison, its next occurrence bit arithmetic. In
// a text of one block the same comparisons give the contiguous occurrences. (The narrow form's
// slack lets a block run past the end of the text.)
template <typename Positions>
qint64 walkNarrow(const PreparedText &pattern, const PreparedText &text, Positions &positions)
{
    positions.clear();
    const char *t = text.narrow;
    const char *p = pattern.narrow;
    const qsizetype n = text.length;
    const qsizetype m = pattern.length;
    const bool oneBlock = n <= ByteBlocks::size;
    qsizetype blockStart = 0;
    ByteBlocks::Block block(t);
    quint64 inText = ByteBlocks::firstBits(n);
    quint64 contiguousStarts = inText; // of one block: where each character so far follows
    SubsequenceScore walk;
    for (qsizetype k = 0; k < m; ++k) {
        quint64 found = block.positionsOf(p[k]) & inText;
        if (oneBlock)
            contiguousStarts &= found >> k;
        found &= ~ByteBlocks::firstBits(walk.next - blockStart);
        while (found == 0) {
            blockStart += ByteBlocks::size;
            if (blockStart >= n)
                return noMatch;
            block = ByteBlocks::Block(t + blockStart);
            inText = ByteBlocks::firstBits(n - blockStart);
            found = block.positionsOf(p[k]) & inText;
        }
        const qsizetype at = blockStart + std::countr_zero(found);
        walk.take(at, t);
        positions.add(at);
    }
    qsizetype start = -1;
    if (oneBlock) {
        if (contiguousStarts != 0)
            start = std::countr_zero(contiguousStarts);
    } else {
        const qsizetype first = positions.first();
        start = positions.last() - first == m - 1 ? first
                                                  : findContiguousNarrow(pattern, text, first + 1);
    }
    if (start < 0)
        return walk.score;
    positions.setContiguous(start, m);
    return contiguousScore<AsciiUnits>(text, start, m);
}

// The texts no pattern character can be found in, whatever the form.
bool surelyMisses(const PreparedText &pattern, const PreparedText &text)
{
    // An ASCII text holds no character of a pattern that has no ASCII form.
    return text.length == 0 || text.length < pattern.length ||
           (pattern.characterMask & ~text.characterMask) != 0 || (text.ascii && !pattern.ascii);
}

// Runs `walk` on the form the pattern is matched in.
template <typename Walk> qint64 inMatchingForm(const PreparedText &pattern, Walk walk)
{
    if (pattern.ascii)
        return walk(AsciiUnits{});
    return walk(SymbolUnits{});
}

template <typename Positions>
qint64 matchPrepared(const PreparedText &pattern, const PreparedText &text, Positions &&positions)
{
    if (surelyMisses(pattern, text))
        return noMatch;
    // One character, the first keystroke and the query most tabs match, is its first
    // occurrence: a search and arithmetic.
    if (pattern.length == 1) {
        return pattern.ascii ? matchOneCharacter<NarrowBlocks>(pattern, text, positions)
                             : matchOneCharacter<SymbolUnits>(pattern, text, positions);
    }
    if (pattern.ascii)
        return walkNarrow(pattern, text, positions);
    return walkForm<SymbolUnits>(pattern, text, positions);
}

} // namespace

std::optional<qint64> match(const PreparedText &pattern, const PreparedText &text,
                            std::vector<qsizetype> &indices)
{
    return toOptional(matchPrepared(pattern, text, AllPositions{indices}));
}

qint64 score(const PreparedText &pattern, const PreparedText &text)
{
    return matchPrepared(pattern, text, EndPositions{});
}

std::optional<qint64> matchByWalk(const PreparedText &pattern, const PreparedText &text,
                                  std::vector<qsizetype> &indices)
{
    if (surelyMisses(pattern, text))
        return std::nullopt;
    AllPositions positions{indices};
    return toOptional(inMatchingForm(
        pattern, [&]<typename Form>(Form) { return walkForm<Form>(pattern, text, positions); }));
}

std::optional<Match> match(const QString &pattern, const QString &text)
{
    if (pattern.isEmpty())
        return Match{};
    PreparedTexts prepared;
    const qsizetype patternHandle = prepared.add(pattern, PreparedTexts::Forms::withSymbols);
    const qsizetype textHandle = prepared.add(text);
    std::vector<qsizetype> indices;
    const std::optional<qint64> score =
        match(prepared[patternHandle], prepared[textHandle], indices);
    if (!score)
        return std::nullopt;
    return Match{*score, QList<qsizetype>(indices.begin(), indices.end())};
}

} // namespace pelorin::FuzzyMatcher
