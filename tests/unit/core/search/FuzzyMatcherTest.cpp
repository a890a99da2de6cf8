#include "core/search/FuzzyMatcher.h"

#include "core/search/ByteBlocks.h"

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

// What a prepared pattern gives a prepared text: the score and positions as the ranking finds
// them (the shortcuts: the byte walk for ASCII patterns, the one-character search), the score
// alone as the ranking's hit pass asks it, of the whole text and of its narrow form (all an
// ASCII pattern's hit pass reads), and the general walk they must agree with.
struct PreparedOutcomes {
    std::string fast;
    std::optional<qint64> scoreOnly;
    std::optional<qint64> scoreOfNarrowForm;
    std::string walk;
    std::optional<qint64> walkScore;
};

std::optional<qint64> scored(qint64 score)
{
    return score == FuzzyMatcher::noMatch ? std::nullopt : std::optional(score);
}

std::string describe(std::optional<qint64> score, const std::vector<qsizetype> &indices)
{
    if (!score)
        return describe(std::optional<Match>());
    return describe(Match{*score, QList<qsizetype>(indices.begin(), indices.end())});
}

PreparedOutcomes outcomes(const QString &pattern, const QString &text)
{
    PreparedTexts patterns;
    const PreparedText p = patterns[patterns.add(pattern, PreparedTexts::Forms::withSymbols)];
    // The text among others, as in a tab list: the pattern right behind it must not be found.
    PreparedTexts texts;
    texts.add(pattern);
    const qsizetype handle = texts.add(text);
    texts.add(pattern + pattern);
    const PreparedText t = texts[handle];
    PreparedOutcomes result;
    std::vector<qsizetype> indices;
    result.fast = describe(FuzzyMatcher::match(p, t, indices), indices);
    result.scoreOnly = scored(FuzzyMatcher::score(p, t));
    result.scoreOfNarrowForm =
        p.ascii ? scored(FuzzyMatcher::score(p, texts.narrowForm(handle))) : result.scoreOnly;
    result.walkScore = FuzzyMatcher::matchByWalk(p, t, indices);
    result.walk = describe(result.walkScore, indices);
    return result;
}

::testing::AssertionResult shortcutsAgreeWithTheWalk(const QString &pattern, const QString &text)
{
    const PreparedOutcomes got = outcomes(pattern, text);
    if (got.fast == got.walk && got.scoreOnly == got.walkScore &&
        got.scoreOfNarrowForm == got.walkScore)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pattern \"" << pattern.toStdString() << "\" text \"" << text.toStdString()
           << "\": walk " << got.walk << ", shortcut " << got.fast << ", score only "
           << got.scoreOnly.value_or(-1) << ", of the narrow form "
           << got.scoreOfNarrowForm.value_or(-1);
}

// Texts of any length are read 64 bytes at a time: hits on either side of a block's edge, a
// whole occurrence across it, a text that ends just before, at or after it.
QList<std::pair<QString, QString>> blockEdgeCases()
{
    QList<std::pair<QString, QString>> cases;
    for (const int length : {1, 2, 62, 63, 64, 65, 66, 127, 128, 129, 130, 200}) {
        const QString filler(length, u'x');
        for (const int at : {0, 1, length / 2, length - 3, length - 2, length - 1, 61, 62, 63, 64,
                             65, 126, 127, 128}) {
            if (at < 0 || at >= length)
                continue;
            QString text = filler;
            text[at] = u'g';
            cases.append({"g", text});
            cases.append({"xg", text});
            cases.append({"gx", text});
            cases.append({"gxx", text});
            if (at > 0)
                text[at - 1] = u'-';
            cases.append({"g", text});
            cases.append({"xx", text});
            QString spread = filler;
            spread[at] = u'a';
            spread[length - 1 - at] = u'b';
            cases.append({"ab", spread});
            cases.append({"ba", spread});
            cases.append({"axb", spread});
            QString occurrence = filler;
            occurrence.replace(at, 3, QStringLiteral("git"));
            occurrence.truncate(length);
            cases.append({"git", occurrence});
            cases.append({"gt", occurrence});
            cases.append({"xgit", occurrence});
        }
        cases.append({"xxx", filler});
        cases.append({"y", filler});
    }
    return cases;
}

TEST(FuzzyMatcher, ShortcutsAgreeWithTheGeneralWalk)
{
    const QString e = QString::fromUtf8("\u00e9");
    const QString eAcute = QString::fromUtf8("e\u0301");
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QList<std::pair<QString, QString>> tricky{
        // Separators before a hit, contiguous or not.
        {"ab", "x-a_b c"},
        {"a", "-a"},
        {"a", " a"},
        {"ab", "a/b"},
        {"com", "example.com"},
        {"gh", "--gh"},
        {"ac", "a@c"},
        {"b", "a.b"},
        {"hub", "git-hub"},
        // The start of the text, the whole text, a pattern longer than it.
        {"g", "g"},
        {"gi", "git"},
        {"t", "git"},
        {"git", "git"},
        {"gitt", "git"},
        // Repeats: the leftmost occurrence, not the first walk.
        {"aa", "banana"},
        {"ana", "bananas"},
        {"aaa", "aaaa"},
        {"ab", "aab"},
        {"ab", "xab ab"},
        {"aab", "abaab"},
        {"gg", "g-g_g gg"},
        // Other characters next to ASCII ones: the narrow form holds a stand-in for them.
        {"ber", QString::fromUtf8("\u00dcber")},
        {"b", QString::fromUtf8("\u00fcb")},
        {"e", e + " e"},
        {"ee", e + "e" + e + " e"},
        {e, "e " + e},
        {e, eAcute},
        {"wikip", QString::fromUtf8("Wikip\u00e9dia")},
        {"pdia", QString::fromUtf8("Wikip\u00e9dia")},
        {QString::fromUtf8("wikip\u00e9"), QString::fromUtf8("Wikipe\u0301dia")},
        // Combining marks keep a letter from being the letter alone.
        {"e", eAcute + "e"},
        {"ee", eAcute + "ee"},
        {"ee", eAcute + eAcute},
        {"e", eAcute},
        // Clusters of several code points.
        {"a", thumb + "a"},
        {"x", flag + "x"},
        {"ab", "a" + family + "b"},
        {thumb, "a" + thumb},
        {family, "x " + family},
        {"a", thumb + " " + thumb + "-a"},
        // CR LF is one character; a lone CR is ASCII.
        {"\n", "a\r\nb"},
        {"b", "a\r\nb"},
        {"ab", "a\r\nb"},
        {"\r", "a\rb"},
        {"a\rb", "a\rb"},
        // NUL is ASCII too, and never found past the end of a text.
        {QString(QChar(0)), "abc"},
        {QString(QChar(0)), QString::fromLatin1("a\0b", 3)},
        {"b", QString::fromLatin1("a\0b", 3)},
        {QString::fromLatin1("a\0", 2), "a"}};
    for (const auto &[pattern, text] : tricky)
        EXPECT_TRUE(shortcutsAgreeWithTheWalk(pattern, text));
    for (const auto &[pattern, text] : blockEdgeCases())
        ASSERT_TRUE(shortcutsAgreeWithTheWalk(pattern, text));
}

// Random texts long enough to span several blocks, on an alphabet that makes hits, near-misses
// and separators frequent, with characters the narrow form stands in for.
TEST(FuzzyMatcher, ShortcutsAgreeWithTheWalkOnLongRandomTexts)
{
    const QStringList alphabet{"a",
                               "b",
                               "-",
                               " ",
                               "/",
                               "g",
                               "\r\n",
                               QString::fromUtf8("\u00e9"),
                               QString::fromUtf8("e\u0301"),
                               "e",
                               QString::fromUtf8("\U0001F600"),
                               QString::fromUtf8("\u212A"),
                               "k"};
    QRandomGenerator random(20261217);
    const auto randomText = [&](int maxLength, int letters) {
        QString text;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(letters)];
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        // Mostly ASCII patterns, which take the byte walk, on texts mostly ASCII.
        const QString pattern = randomText(5, round % 5 ? 6 : int(alphabet.size()));
        if (pattern.isEmpty())
            continue;
        const QString text = randomText(200, round % 3 ? 6 : int(alphabet.size()));
        ASSERT_TRUE(shortcutsAgreeWithTheWalk(pattern, text));
        if (round % 10 == 0) {
            ASSERT_EQ(describe(FuzzyMatcher::match(pattern, text)),
                      describe(reference(pattern, text)))
                << "pattern \"" << pattern.toStdString() << "\" text \"" << text.toStdString()
                << '"';
        }
    }
}

// The byte search in blocks finds what a byte-by-byte search finds, for every byte value.
TEST(FuzzyMatcher, BlockSearchFindsEveryByte)
{
    QRandomGenerator random(7);
    std::array<char, ByteBlocks::size> block{};
    for (int round = 0; round < 200; ++round) {
        // Few distinct bytes, so every bit pattern of hits occurs.
        const int spread = round % 2 ? 4 : 256;
        for (char &byte : block)
            byte = char(random.bounded(spread) * (256 / spread));
        const ByteBlocks::Block loaded(block.data());
        for (int wanted = 0; wanted < 256; wanted += round % 2 ? 64 : 1) {
            ASSERT_EQ(loaded.positionsOf(char(wanted)),
                      ByteBlocks::positionsOfPortable(block.data(), char(wanted)))
                << round << " " << wanted;
        }
    }
    EXPECT_EQ(ByteBlocks::firstBits(0), quint64(0));
    EXPECT_EQ(ByteBlocks::firstBits(1), quint64(1));
    EXPECT_EQ(ByteBlocks::firstBits(63), ~quint64(0) >> 1);
    EXPECT_EQ(ByteBlocks::firstBits(64), ~quint64(0));
    EXPECT_EQ(ByteBlocks::firstBits(65), ~quint64(0));
}

} // namespace
} // namespace pelorin
