#pragma once

#include "core/search/PreparedTexts.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace pelorin {

// Decides whether a short pattern matches a text, how well, and which characters matched.
// Stateless; callable from any thread. Positions count user-perceived characters of the
// lower-cased text.
namespace FuzzyMatcher {

struct Match {
    qint64 score = 0;
    QList<qsizetype> indices; // strictly increasing

    friend bool operator==(const Match &, const Match &) = default;
};

std::optional<Match> match(const QString &pattern, const QString &text);

// The same on prepared texts, for callers that match one pattern against many texts: writes
// the positions into `indices` (reused between calls, so nothing is allocated per text) and
// returns the score, or nothing. `pattern` must be prepared with its symbols and be non-empty.
std::optional<qint64> match(const PreparedText &pattern, const PreparedText &text,
                            std::vector<qsizetype> &indices);
// What score() gives a text the pattern does not match. A plain integer: an optional one came
// back through memory, a share of a ranking of thousands of texts worth avoiding.
constexpr qint64 noMatch = std::numeric_limits<qint64>::min();

// The score alone, as the call above gives it (or noMatch), for callers that rank many texts
// and read the positions of a few.
qint64 score(const PreparedText &pattern, const PreparedText &text);
// The general walk, without the shortcuts the calls above take for some patterns; they must
// agree with it on every text.
std::optional<qint64> matchByWalk(const PreparedText &pattern, const PreparedText &text,
                                  std::vector<qsizetype> &indices);

// Whether `c` separates words or parts of an address: a hit right after it scores higher.
constexpr bool separatesParts(char32_t c)
{
    return c == U' ' || c == U'-' || c == U'_' || c == U'/' || c == U'.' || c == U'@';
}

// What a hit of the whole pattern in one piece scores: `length` characters from `start`, the
// character before it a separator or not.
constexpr qint64 contiguousScore(qsizetype start, bool afterSeparator, qsizetype length)
{
    const qint64 base = start == 0 ? 10500 : afterSeparator ? 10200 : 10000;
    return base + 2 * length - start;
}

// The best score a text can give a pattern of `length` characters whose first character it
// holds first at `start`: no hit starts earlier. A hit in pieces scores at most as if every
// character followed a separator in one streak; for long patterns that passes a hit in one piece.
constexpr qint64 highestScoreFrom(qsizetype start, qsizetype length)
{
    const qint64 inPieces = 15 + 18 * length + 5 * length * (length + 1) / 2;
    return std::max(contiguousScore(start, true, length), inPieces);
}

// The best score any text can give a pattern of this many characters.
constexpr qint64 highestScore(qsizetype patternLength)
{
    return highestScoreFrom(0, patternLength);
}

} // namespace FuzzyMatcher

} // namespace pelorin
