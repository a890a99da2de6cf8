#include "core/search/FuzzyMatcher.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Match = FuzzyMatcher::Match;

struct MatchCase {
    const char *name;
    QString pattern;
    QString text;
    std::optional<Match> expected;
};

std::ostream &operator<<(std::ostream &out, const MatchCase &c)
{
    return out << c.name;
}

std::ostream &printMatch(std::ostream &out, const std::optional<Match> &match)
{
    if (!match)
        return out << "no match";
    out << "score " << match->score << " [";
    for (qsizetype index : match->indices)
        out << index << ' ';
    return out << ']';
}

std::string describe(const std::optional<Match> &match)
{
    std::ostringstream out;
    printMatch(out, match);
    return out.str();
}

Match hit(qint64 score, QList<qsizetype> indices)
{
    return Match{score, std::move(indices)};
}

class FuzzyMatcherCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FuzzyMatcherCases, ScoresAndPositions)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(describe(FuzzyMatcher::match(c.pattern, c.text)), describe(c.expected));
}

// The worked examples of the matcher's rules.
INSTANTIATE_TEST_SUITE_P(
    Rules, FuzzyMatcherCases,
    ::testing::Values(
        MatchCase{"emptyPattern", "", "anything", hit(0, {})},
        MatchCase{"emptyPatternEmptyText", "", "", hit(0, {})},
        MatchCase{"emptyText", "a", "", std::nullopt},
        MatchCase{"upperCasePattern", "GH", "GitHub", hit(43, {0, 3})},
        MatchCase{"lowerCasePattern", "gh", "GitHub", hit(43, {0, 3})},
        MatchCase{"contiguousMidWord", "hub", "GitHub", hit(10003, {3, 4, 5})},
        MatchCase{"contiguousAfterDash", "hub", "git-hub", hit(10202, {4, 5, 6})},
        MatchCase{"contiguousAfterSlash", "log", "app/login", hit(10202, {4, 5, 6})},
        MatchCase{"contiguousAfterDot", "com", "example.com", hit(10200 + 6 - 8, {8, 9, 10})},
        MatchCase{"contiguousAfterAt", "ex", "me@example", hit(10200 + 4 - 3, {3, 4})},
        MatchCase{"contiguousAfterSpace", "gi", "my git", hit(10201, {3, 4})},
        MatchCase{"contiguousAtStart", "gh", "ghost", hit(10504, {0, 1})},
        MatchCase{"leftmostOccurrence", "ab", "xab ab", hit(10003, {1, 2})},
        MatchCase{"wholeText", "ghost", "ghost", hit(10510, {0, 1, 2, 3, 4})},
        MatchCase{"subsequenceAfterDash", "gb", "git-branch", hit(50, {0, 4})},
        MatchCase{"greedyNotWordStart", "ibx", "Gmail Inbox", hit(37, {3, 8, 10})},
        MatchCase{"streak", "gmi", "Gmail", hit(64, {0, 1, 3})},
        MatchCase{"noSubsequence", "xyz", "abc", std::nullopt},
        MatchCase{"lastCharacterEndsText", "ac", "abc", hit(30 - 1 + 15, {0, 2})},
        MatchCase{"subsequenceAfterUnderscore", "ac", "a_c", hit(30 - 1 + 15 + 8, {0, 2})},
        // "/", "." and "@" are separators only for contiguous hits.
        MatchCase{"noBonusAfterSlash", "ac", "a/c", hit(30 - 1 + 15, {0, 2})},
        MatchCase{"noBonusAfterAt", "ac", "a@c", hit(30 - 1 + 15, {0, 2})},
        MatchCase{"singleCharacterAfterDash", "c", "ab-c", hit(10200 + 2 - 3, {3})},
        MatchCase{"subsequenceNotAtStart", "bd", "abcd", hit(-1 + 15 - 1 + 15, {1, 3})},
        MatchCase{"patternLongerThanText", "abcd", "abc", std::nullopt},
        MatchCase{"repeatedCharacters", "aa", "banana", hit(-1 + 15 - 1 + 15, {1, 3})}),
    [](const auto &info) { return std::string(info.param.name); });

// Characters are user-perceived characters of the lower-cased text, compared by canonical
// equivalence.
INSTANTIATE_TEST_SUITE_P(
    Unicode, FuzzyMatcherCases,
    ::testing::Values(
        MatchCase{"precomposedFindsDecomposed", QString::fromUtf8("caf\u00e9"),
                  QString::fromUtf8("Cafe\u0301 de Flore"), hit(10508, {0, 1, 2, 3})},
        MatchCase{"decomposedFindsPrecomposed", QString::fromUtf8("CAFE\u0301"),
                  QString::fromUtf8("le caf\u00e9"), hit(10200 + 8 - 3, {3, 4, 5, 6})},
        MatchCase{"accentIsNotFolded", "cafe", QString::fromUtf8("caf\u00e9"), std::nullopt},
        MatchCase{"combiningMarkStaysWithItsLetter", "e", QString::fromUtf8("e\u0301"),
                  std::nullopt},
        MatchCase{"positionsCountCharactersNotCodeUnits", "x",
                  QString::fromUtf8("e\u0301\U0001F600x"), hit(10000 + 2 - 2, {2})},
        MatchCase{"emojiZwjSequenceIsOneCharacter",
                  QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                  QString::fromUtf8("Family \U0001F468\u200D\U0001F469\u200D\U0001F467 photo"),
                  hit(10200 + 2 - 7, {7})},
        MatchCase{"partOfAnEmojiSequenceIsNoCharacter", QString::fromUtf8("\U0001F468"),
                  QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), std::nullopt},
        MatchCase{"flagIsOneCharacter", "fr", QString::fromUtf8("\U0001F1EB\U0001F1F7 France"),
                  hit(10200 + 4 - 2, {2, 3})},
        MatchCase{"emojiSubsequence", QString::fromUtf8("\U0001F600z"),
                  QString::fromUtf8("\U0001F600 a z"), hit(30 - 3 + 15 + 8, {0, 4})},
        // "İ" lower-cases to "i" + combining dot: two code points, one character.
        MatchCase{"twoCodePointLowerCase", "stan", QString::fromUtf8("\u0130stanbul"),
                  hit(10007, {1, 2, 3, 4})},
        MatchCase{"dottedCapitalIFindsItself", QString::fromUtf8("\u0130s"),
                  QString::fromUtf8("\u0130stanbul"), hit(10504, {0, 1})},
        MatchCase{"dottedCapitalIIsNotPlainI", "i", QString::fromUtf8("\u0130stanbul"),
                  std::nullopt},
        MatchCase{"kelvinSignIsK", QString::fromUtf8("\u212A"), "Kelvin", hit(10502, {0})},
        MatchCase{"kInTextWithKelvinSign", "k", QString::fromUtf8("5 \u212A"),
                  hit(10200 + 2 - 2, {2})},
        MatchCase{"greekCapitals", QString::fromUtf8("\u0391\u0398"),
                  QString::fromUtf8("\u03b1\u03b8\u03b7\u03bd\u03b1"), hit(10504, {0, 1})},
        // The second é of a text is decomposed from memory of the first.
        MatchCase{"repeatedPrecomposedLetters", QString::fromUtf8("e\u0301e\u0301"),
                  QString::fromUtf8("\u00e9t\u00e9 \u00e9\u00e9"), hit(10200 + 4 - 4, {4, 5})},
        MatchCase{"hangulSyllableFindsItsJamo", QString::fromUtf8("\u1100\u1161\u11A8"),
                  QString::fromUtf8("\uac01 \uac01"), hit(10502, {0})},
        // Marks in either order are the same character once put in canonical order.
        MatchCase{"marksInAnyOrder", QString::fromUtf8("a\u0301\u0316"),
                  QString::fromUtf8("xa\u0316\u0301"), hit(10000 + 2 - 1, {1})},
        MatchCase{"crLfIsOneCharacter", "b", "a\r\nb", hit(10000, {2})},
        MatchCase{"lineFeedIsNotCrLf", "\n", "a\r\nb", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The rules restated as plainly as possible, to hold the fast paths to them.
std::optional<Match> reference(const QString &pattern, const QString &text)
{
    if (pattern.isEmpty())
        return Match{};
    auto characters = [](const QString &value) {
        const QString lower = value.toLower();
        QStringList result;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
        for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1;
             start = end, end = finder.toNextBoundary())
            result << lower.mid(start, end - start).normalized(QString::NormalizationForm_D);
        return result;
    };
    const QStringList p = characters(pattern);
    const QStringList t = characters(text);
    if (t.isEmpty())
        return std::nullopt;
    for (qsizetype s = 0; s + p.size() <= t.size(); ++s) {
        if (t.mid(s, p.size()) != p)
            continue;
        const QStringList separators{" ", "-", "_", "/", ".", "@"};
        const qint64 base = s == 0 ? 10500 : separators.contains(t[s - 1]) ? 10200 : 10000;
        Match found{base + 2 * p.size() - s, {}};
        for (qsizetype i = 0; i < p.size(); ++i)
            found.indices << s + i;
        return found;
    }
    Match found;
    qint64 streak = 0;
    qsizetype k = 0;
    for (qsizetype ti = 0; ti < t.size() && k < p.size(); ++ti) {
        if (t[ti] == p[k]) {
            found.indices << ti;
            ++streak;
            found.score += 10 + 5 * streak;
            if (ti == 0)
                found.score += 15;
            else if (QStringList{" ", "-", "_"}.contains(t[ti - 1]))
                found.score += 8;
            ++k;
        } else {
            found.score -= 1;
            streak = 0;
        }
    }
    if (k < p.size())
        return std::nullopt;
    return found;
}

TEST(FuzzyMatcher, AgreesWithThePlainRulesOnRandomTexts)
{
    // A small alphabet makes hits, near-misses and separators frequent; the non-ASCII pieces
    // send texts down the general path, the rest stay on the ASCII path.
    const QStringList alphabet{
        "a", "b", "A", "B", " ", "-", "_", "/", ".", "@", "\r\n", "\n", QString::fromUtf8("\u00e9"),
        QString::fromUtf8("e\u0301"), "e", QString::fromUtf8("\U0001F600"),
        QString::fromUtf8("\u212A"), "k",
        // Pieces that join clusters across their neighbours: flags
        // (pairs of regional indicators), joiners, Hangul jamo,
        // marks out of canonical order, a prepended sign, a lone CR.
        QString::fromUtf8("\U0001F1EB"), QString::fromUtf8("\U0001F1F7"),
        QString::fromUtf8("\u200D"), QString::fromUtf8("\u1100"), QString::fromUtf8("\u1161"),
        QString::fromUtf8("\u11A8"), QString::fromUtf8("\u0316"), QString::fromUtf8("\u0301"),
        QString::fromUtf8("\u0600"), "\r",
        // Capitals that lower-case to two code points (İ) or by context
        // in some libraries (Σ), a capital outside the BMP.
        QString::fromUtf8("\u0130"), QString::fromUtf8("\u03a3"), QString::fromUtf8("\U00010400")};
    QRandomGenerator random(20261216);
    auto randomText = [&](int maxLength, bool asciiOnly) {
        QString text;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(asciiOnly ? 12 : int(alphabet.size()))];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const bool asciiOnly = round % 2 == 0;
        const QString pattern = randomText(4, asciiOnly && round % 4 == 0);
        const QString text = randomText(14, asciiOnly);
        ASSERT_EQ(describe(FuzzyMatcher::match(pattern, text)), describe(reference(pattern, text)))
            << "pattern \"" << pattern.toStdString() << "\" text \"" << text.toStdString() << '"';
    }
}

} // namespace
} // namespace pelorin
