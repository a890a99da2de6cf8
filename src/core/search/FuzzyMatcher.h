#pragma once

#include "core/search/PreparedTexts.h"

#include <QList>
#include <QString>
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

// The best score any text can give a pattern of this many characters: a hit at the start.
inline qint64 highestScore(qsizetype patternLength)
{
    return 10500 + 2 * patternLength;
}

} // namespace FuzzyMatcher

} // namespace pelorin
