#include "core/search/SearchResult.h"

#include "core/search/FuzzyMatcher.h"
#include "core/search/TabSearchIndex.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

Tab tab(const QString &title, const QString &url, BrowserKind browser = BrowserKind::chrome,
        std::optional<QString> accountHint = std::nullopt)
{
    static qint64 next = 0;
    ++next;
    return Tab{
        browser, 1, next, title, url, accountHint, QStringLiteral("w"), QString::number(next), {}};
}

QStringList titles(const QList<SearchResult> &results)
{
    QStringList list;
    for (const SearchResult &result : results)
        list << result.tab.title;
    return list;
}

// Every tab's window label: "Window N" where its browser has tabs in several windows.
QHash<QString, QString> windowLabels(const QList<Tab> &tabs)
{
    QHash<BrowserKind::Case, QSet<qint64>> windows;
    for (const Tab &t : tabs)
        windows[t.browser].insert(t.windowIndex);
    QHash<QString, QString> labels;
    for (const Tab &t : tabs) {
        if (windows[t.browser].size() > 1)
            labels.insert(t.id(), QStringLiteral("Window %1").arg(t.windowIndex));
    }
    return labels;
}

// The label, then the words of the tab's state.
std::optional<QString> detailsText(const Tab &t, const QString &windowLabel)
{
    QStringList words;
    if (!windowLabel.isEmpty())
        words << windowLabel;
    if (t.state.audible)
        words << QStringLiteral("audible");
    if (t.state.muted)
        words << QStringLiteral("muted");
    if (t.state.pinned)
        words << QStringLiteral("pinned");
    return words.isEmpty() ? std::nullopt : std::optional(words.join(u' '));
}

// What each tab's best field gives a query, by tab id, straight from the matcher.
QHash<QString, SearchResult> bestFieldMatches(const QList<Tab> &tabs, const QString &query)
{
    const QHash<QString, QString> labels = windowLabels(tabs);
    QHash<QString, SearchResult> expected;
    for (const Tab &t : tabs) {
        const QString label = labels.value(t.id());
        std::optional<SearchResult> best;
        const std::pair<MatchField, std::optional<QString>> fields[] = {
            {MatchField::title, t.title},
            {MatchField::url, t.url},
            {MatchField::accountHint, t.accountHint},
            {MatchField::browser, t.browser.displayName()},
            {MatchField::details, detailsText(t, label)}};
        for (const auto &[field, text] : fields) {
            if (!text)
                continue;
            if (const auto hit = FuzzyMatcher::match(query, *text)) {
                const qint64 score = hit->score + scoreAdjustment(field);
                if (!best || score > best->score)
                    best = SearchResult{t, score, hit->indices, field, label};
            }
        }
        if (best)
            expected.insert(t.id(), *best);
    }
    return expected;
}

// Whether ranking `tabs` for `query` gives each tab that matches, and only those, what its best
// field gives straight from the matcher.
::testing::AssertionResult ranksAsTheMatcher(const QList<Tab> &tabs, const QString &query,
                                             const QList<SearchResult> &results)
{
    const QHash<QString, SearchResult> expected = bestFieldMatches(tabs, query);
    if (results.size() != expected.size())
        return ::testing::AssertionFailure() << query.toStdString() << ": " << results.size()
                                             << " results, " << expected.size() << " expected";
    for (const SearchResult &result : results) {
        if (result != expected.value(result.id()))
            return ::testing::AssertionFailure()
                   << query.toStdString() << ": " << result.id().toStdString() << " differs";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ranksAsTheMatcher(const QList<Tab> &tabs, const QString &query)
{
    return ranksAsTheMatcher(tabs, query, SearchResult::rank(tabs, query));
}

class SearchResultTest : public ::testing::Test {
protected:
    // Title order depends on the locale; pin it.
    SearchResultTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~SearchResultTest() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(SearchResultTest, NoTabsNoResults)
{
    EXPECT_TRUE(SearchResult::rank({}, QStringLiteral("git")).isEmpty());
    EXPECT_TRUE(SearchResult::rank({}, QString()).isEmpty());
}

TEST_F(SearchResultTest, BlankQueriesListEveryTabInInputOrder)
{
    const QList<Tab> tabs{tab("Zeta", "https://z.example/"), tab("alpha", "https://a.example/")};
    for (const QString &query : {QString(), QStringLiteral("   "), QStringLiteral("\t\n "),
                                 QString::fromUtf8("\u00a0\u2003")}) {
        const QList<SearchResult> results = SearchResult::rank(tabs, query);
        ASSERT_EQ(results.size(), 2);
        for (qsizetype i = 0; i < 2; ++i)
            EXPECT_EQ(results[i], (SearchResult{tabs[i], 0, {}, MatchField::title, {}}));
    }
}

TEST_F(SearchResultTest, TrimsTheQueryButKeepsInnerSpaces)
{
    const QList<Tab> tabs{tab("my git hub page", "https://example.com/"),
                          tab("githubpage", "https://example.org/")};
    const QList<SearchResult> results = SearchResult::rank(tabs, QStringLiteral(" git hub "));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].tab, tabs[0]);
    EXPECT_EQ(results[0].score, 10200 + 14 - 3);
    EXPECT_EQ(results[0].matchIndices, (QList<qsizetype>{3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(SearchResultTest, BestFieldWinsWithItsAdjustment)
{
    struct Case {
        const char *name;
        Tab tab;
        QString query;
        MatchField field;
        qint64 score;
    };
    const Case cases[] = {
        {"titleBeatsUrlAtStart", tab("github", "github.com"), "git", MatchField::title, 10506},
        {"urlWhenTitleMisses", tab("Home", "https://github.com/"), "github", MatchField::url,
         10200 + 12 - 8 - 20},
        {"accountHint", tab("Inbox", "https://mail.example/", BrowserKind::chrome, "Work"), "work",
         MatchField::accountHint, 10508 - 30},
        {"browserName", tab("News", "https://news.example/", BrowserKind::edge), "edge",
         MatchField::browser, 10158},
        // A contiguous hit in a weaker field beats a subsequence hit in the title.
        {"contiguousUrlBeatsSubsequenceTitle", tab("git hub", "https://github.com/"), "gith",
         MatchField::url, 10200 + 8 - 8 - 20},
    };
    for (const Case &c : cases) {
        const QList<SearchResult> results = SearchResult::rank({c.tab}, c.query);
        ASSERT_EQ(results.size(), 1) << c.name;
        EXPECT_EQ(results[0].matchField, c.field) << c.name;
        EXPECT_EQ(results[0].score, c.score) << c.name;
    }
}

// Past sixty-odd characters, a hit in pieces outscores any hit in one piece: a field after a
// perfect hit in the title may still win.
TEST_F(SearchResultTest, LongPatternsMayScoreHigherInPieces)
{
    const QString pattern = QStringLiteral("abcdefghij").repeated(7);
    const Tab long_ = tab(pattern, pattern.first(69) + u'z' + pattern.back());
    const qint64 inOnePiece = FuzzyMatcher::match(pattern, long_.title)->score;
    const qint64 inPieces = FuzzyMatcher::match(pattern, long_.url)->score;
    ASSERT_GT(inPieces + scoreAdjustment(MatchField::url), inOnePiece);

    const QList<SearchResult> results = SearchResult::rank({long_}, pattern);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].matchField, MatchField::url);
    EXPECT_EQ(results[0].score, inPieces + scoreAdjustment(MatchField::url));
}

TEST_F(SearchResultTest, TitleWinsATieWithTheUrl)
{
    const Tab tied = tab("a.....b.c", "a b c");
    const qint64 titleScore = FuzzyMatcher::match("abc", tied.title)->score;
    const qint64 urlScore = FuzzyMatcher::match("abc", tied.url)->score;
    ASSERT_EQ(urlScore - titleScore, 20);

    const QList<SearchResult> results = SearchResult::rank({tied}, QStringLiteral("abc"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].matchField, MatchField::title);
    EXPECT_EQ(results[0].score, titleScore);
    EXPECT_EQ(results[0].matchIndices, (QList<qsizetype>{0, 6, 8}));
}

TEST_F(SearchResultTest, AbsentAccountHintIsNotMatchedAsEmptyText)
{
    const Tab without = tab("x", "y", BrowserKind::brave);
    EXPECT_TRUE(SearchResult::rank({without}, QStringLiteral("zz")).isEmpty());
    const QList<SearchResult> results = SearchResult::rank({without}, QStringLiteral("brave"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].matchField, MatchField::browser);
    EXPECT_EQ(results[0].matchIndices, (QList<qsizetype>{0, 1, 2, 3, 4}));
}

TEST_F(SearchResultTest, SortsByScoreThenTitleThenInputOrder)
{
    // "chrome" matches every Chrome tab through the browser name alone, with one score.
    const QList<Tab> chromeTabs{
        tab("Zebra", "https://1.test/"),
        tab("Banana", "https://2.test/"),
        tab("apple", "https://3.test/"),
        tab(QString::fromUtf8("\u00c4pfel"), "https://4.test/"),
        tab("banana", "https://5.test/"),
        tab("Banana", "https://6.test/"),
        tab("chrome tab", "https://7.test/"),
    };
    // Ordered the same whether the hits are most of the tabs or a few among many.
    QList<Tab> amongMany = chromeTabs;
    for (int i = 0; i < 40; ++i)
        amongMany.insert(i % 7, tab(QStringLiteral("zzz"), QStringLiteral("https://z.test/"),
                                    BrowserKind::edge));
    // The C locale has no collation rules, but still ignores case.
    const std::pair<QLocale, QStringList> locales[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"chrome tab", QString::fromUtf8("\u00c4pfel"), "apple", "Banana", "banana", "Banana",
          "Zebra"}},
        {QLocale::c(),
         {"chrome tab", "apple", "Banana", "banana", "Banana", "Zebra",
          QString::fromUtf8("\u00c4pfel")}},
    };
    for (const auto &[locale, expected] : locales) {
        QLocale::setDefault(locale);
        for (const QList<Tab> &tabs : {chromeTabs, amongMany}) {
            const QList<SearchResult> results = SearchResult::rank(tabs, QStringLiteral("chrome"));
            EXPECT_EQ(titles(results), expected) << locale.name().toStdString();
            // Titles equal under case-insensitive collation keep the input order.
            const qsizetype firstBanana = expected.indexOf("Banana");
            EXPECT_EQ(results[firstBanana].tab.url, QStringLiteral("https://2.test/"));
            EXPECT_EQ(results[firstBanana + 1].tab.url, QStringLiteral("https://5.test/"));
            EXPECT_EQ(results[firstBanana + 2].tab.url, QStringLiteral("https://6.test/"));
            EXPECT_EQ(results[0].score, 10512);
            EXPECT_EQ(results[1].score, 10200 + 12 - 7 - 40);
        }
    }
}

// A tab's details are its window, when its browser lists several, and the words of its state:
// "audible" lists the tabs playing sound before tabs that merely hold the letters, "window 2"
// the tabs of the second window. A hit's positions below the label's length are in the label.
TEST_F(SearchResultTest, DetailsFindTabsByWindowAndState)
{
    QList<Tab> tabs{tab("Mail", "https://mail.test/"), tab("Radio", "https://radio.test/"),
                    tab("Podcast", "https://pod.test/"), tab("Audio bible", "https://a.test/"),
                    tab("Docs", "https://docs.test/", BrowserKind::edge)};
    tabs[1].windowIndex = 2;
    tabs[1].state.audible = true;
    tabs[2].windowIndex = 2;
    tabs[2].state = {
        .active = true, .audible = true, .muted = true, .pinned = true, .lastAccessed = {}};
    tabs[4].state.audible = true;
    tabs[4].windowIndex = 3; // the only window of its browser: no label

    struct Row {
        QString title;
        MatchField field;
        QString windowLabel;
        QList<qsizetype> matchIndices;
    };
    const auto rows = [&](const QString &query) {
        QList<Row> list;
        for (const SearchResult &result : SearchResult::rank(tabs, query))
            list.append({result.tab.title, result.matchField, result.windowLabel,
                         result.matchField == MatchField::details ? result.matchIndices
                                                                  : QList<qsizetype>()});
        return list;
    };
    const auto range = [](qsizetype from, qsizetype count) {
        QList<qsizetype> positions;
        for (qsizetype i = from; i < from + count; ++i)
            positions << i;
        return positions;
    };
    struct Case {
        QString query;
        QList<Row> expected;
    };
    const Case cases[] = {
        {"audible",
         {{"Docs", MatchField::details, "", range(0, 7)},
          {"Podcast", MatchField::details, "Window 2", range(9, 7)},
          {"Radio", MatchField::details, "Window 2", range(9, 7)},
          {"Audio bible", MatchField::title, "Window 1", {}}}},
        {"window 2",
         {{"Podcast", MatchField::details, "Window 2", range(0, 8)},
          {"Radio", MatchField::details, "Window 2", range(0, 8)}}},
        {"pinned", {{"Podcast", MatchField::details, "Window 2", range(23, 6)}}},
        {"active", {}},
        {"",
         {{"Mail", MatchField::title, "Window 1", {}},
          {"Radio", MatchField::title, "Window 2", {}},
          {"Podcast", MatchField::title, "Window 2", {}},
          {"Audio bible", MatchField::title, "Window 1", {}},
          {"Docs", MatchField::title, "", {}}}},
    };
    for (const Case &c : cases) {
        const QList<Row> actual = rows(c.query);
        ASSERT_EQ(actual.size(), c.expected.size()) << c.query.toStdString();
        for (qsizetype i = 0; i < actual.size(); ++i) {
            const Row &row = actual[i];
            const Row &expected = c.expected[i];
            EXPECT_EQ(row.title, expected.title) << c.query.toStdString() << i;
            EXPECT_EQ(row.field, expected.field) << c.query.toStdString() << i;
            EXPECT_EQ(row.windowLabel, expected.windowLabel) << c.query.toStdString() << i;
            EXPECT_EQ(row.matchIndices, expected.matchIndices) << c.query.toStdString() << i;
        }
        EXPECT_TRUE(ranksAsTheMatcher(tabs, c.query));
    }
}

TEST_F(SearchResultTest, DropsTabsThatMatchNowhereWithoutCutOff)
{
    QList<Tab> tabs;
    for (int i = 0; i < 500; ++i)
        tabs << tab(QStringLiteral("page %1").arg(i), QStringLiteral("https://e.test/%1").arg(i),
                    BrowserKind::vivaldi);
    tabs.insert(250, tab("zzz", "https://zzz.test/", BrowserKind::vivaldi));
    EXPECT_EQ(SearchResult::rank(tabs, QStringLiteral("page")).size(), 500);
    EXPECT_EQ(SearchResult::rank(tabs, QStringLiteral("zz")).size(), 1);
}

TEST_F(SearchResultTest, ReflectsEveryChangeOfTheTabList)
{
    QList<Tab> tabs{tab("alpha", "https://a.test/"), tab("beta", "https://b.test/")};
    ASSERT_EQ(titles(SearchResult::rank(tabs, QStringLiteral("alp"))), QStringList{"alpha"});

    QList<Tab> edited = tabs; // shares the data until written
    edited[1].title = QStringLiteral("alpine");
    EXPECT_EQ(titles(SearchResult::rank(edited, QStringLiteral("alp"))),
              (QStringList{"alpha", "alpine"}));
    EXPECT_EQ(titles(SearchResult::rank(tabs, QStringLiteral("alp"))), QStringList{"alpha"});
    // An equal list built anew ranks the same.
    const QList<Tab> rebuilt(tabs.begin(), tabs.end());
    EXPECT_EQ(SearchResult::rank(rebuilt, QStringLiteral("a")),
              SearchResult::rank(tabs, QStringLiteral("a")));
}

TEST_F(SearchResultTest, RanksIdenticallyOnOtherThreads)
{
    QList<Tab> tabs;
    for (int i = 0; i < 300; ++i)
        tabs << tab(QStringLiteral("Tab %1 caf\u00e9 %2").arg(i).arg(i * 7 % 13),
                    QStringLiteral("https://site%1.test/path").arg(i % 17));
    const QList<SearchResult> expected = SearchResult::rank(tabs, QStringLiteral("s1p"));
    ASSERT_FALSE(expected.isEmpty());
    QList<QFuture<QList<SearchResult>>> futures;
    for (int i = 0; i < 4; ++i)
        futures << QtConcurrent::run(
            [tabs] { return SearchResult::rank(tabs, QStringLiteral("s1p")); });
    for (QFuture<QList<SearchResult>> &future : futures)
        EXPECT_EQ(future.result(), expected);
}

// Large lists take the prepared, parallel path; each result must still be what the matcher
// says of the tab's fields, and the order what the sort rules say.
TEST_F(SearchResultTest, LargeListsRankAsTheFieldRulesSay)
{
    const QStringList words{"alpha",
                            "Beta",
                            QString::fromUtf8("caf\u00e9"),
                            "delta",
                            "Echo",
                            QString::fromUtf8("\u00c9cole"),
                            "a1",
                            QString::fromUtf8("\u6771\u4eac")};
    QList<Tab> tabs;
    for (int i = 0; i < 7000; ++i) {
        tabs << tab(words[i % 8] + u' ' + words[i * 7 % 8] + QString::number(i % 13),
                    QStringLiteral("https://%1.test/%2").arg(words[i * 3 % 8]).arg(i % 5),
                    i % 3 ? BrowserKind::chrome : BrowserKind::brave,
                    i % 4 ? std::nullopt : std::optional<QString>(QStringLiteral("Work")));
        if (i % 3 == 0)
            tabs.last().windowIndex = 1 + i / 100;
        tabs.last().state.pinned = i % 11 == 0;
    }
    // In a real locale and in C, whose title order is the collator's comparison, not its keys.
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const QString &query : {QStringLiteral("a1"), QString::fromUtf8("\u00e9c"),
                                     QStringLiteral("wr"), QStringLiteral("e")}) {
            const QHash<QString, SearchResult> expected = bestFieldMatches(tabs, query);
            const QList<SearchResult> results = SearchResult::rank(tabs, query);
            ASSERT_EQ(results.size(), expected.size()) << query.toStdString();
            // An index for one query orders its titles another way, to the same end.
            TabSearchIndex once(TabSearchIndex::Queries::one);
            once.setTabs(tabs);
            EXPECT_EQ(once.rank(query).results(), results) << query.toStdString();
            for (qsizetype i = 0; i < results.size(); ++i) {
                ASSERT_EQ(results[i], expected.value(results[i].id())) << i;
                if (i == 0)
                    continue;
                const SearchResult &before = results[i - 1];
                const SearchResult &after = results[i];
                ASSERT_GE(before.score, after.score);
                if (before.score == after.score) {
                    const int titles = collator.compare(before.tab.title, after.tab.title);
                    ASSERT_LE(titles, 0) << i;
                    if (titles == 0) {
                        ASSERT_LT(tabs.indexOf(before.tab), tabs.indexOf(after.tab)) << i;
                    }
                }
            }
        }
    }
}

// Fields that are not plain ASCII are prepared when a query first may match them, judged by
// their characters before any lower-casing, decomposition or segmenting. Characters that only
// become ASCII on the way must not be ruled out early, whichever queries came before.
TEST_F(SearchResultTest, TextsPreparedOnDemandMatchAsAlways)
{
    const QStringList texts{
        QString::fromUtf8("\u212Aelvin scale"), // Kelvin sign: a k once lower-cased
        QString::fromUtf8("why\u037E not"),     // Greek question mark: ";" once decomposed
        QString::fromUtf8("\u0130stanbul"),     // lower-cases to i and a combining dot
        QString::fromUtf8("Cafe\u0301 menu"),   // decomposed
        QString::fromUtf8("caf\u00e9 menu"),    // precomposed
        QString::fromUtf8("\u2126 and \u212B"), // ohm and angstrom signs
        QStringLiteral("line\r\nbreak"),        // ASCII, but CR LF is one character
        QString::fromUtf8("\U0001F469\u200D\U0001F4BB dev"), // one emoji, three code points
        QString::fromUtf8("\u6771\u4eac tokyo"),
    };
    QList<Tab> tabs;
    for (const QString &text : texts)
        tabs << tab(text, QStringLiteral("https://x.test/"), BrowserKind::safari);
    // Before the queries that prepare them, some whose characters are in order only through
    // what a code point becomes: the Kelvin sign's k, the Greek question mark's ";".
    const QStringList queries{QStringLiteral("zzz"),
                              QStringLiteral("kvs"),
                              QStringLiteral("y;n"),
                              QStringLiteral("sk"),
                              QStringLiteral("kelvin"),
                              QStringLiteral(";"),
                              QStringLiteral("istanbul"),
                              QString::fromUtf8("i\u0307"),
                              QString::fromUtf8("caf\u00e9"),
                              QString::fromUtf8("\u03c9"),
                              QString::fromUtf8("\u00e5"),
                              QStringLiteral("ebr"),
                              QStringLiteral("e\r\nb"),
                              QString::fromUtf8("\U0001F469\u200D\U0001F4BB"),
                              QString::fromUtf8("\u6771"),
                              QStringLiteral("k"),
                              QStringLiteral("n")};
    for (const QString &query : queries)
        EXPECT_TRUE(ranksAsTheMatcher(tabs, query));
}

// The same, for random texts and queries: a text left unprepared because a query's characters
// cannot all be in it, or not in that order, must be one the query does not match.
TEST_F(SearchResultTest, RandomQueriesOnTextsPreparedOnDemand)
{
    const QStringList alphabet{"a",
                               "K",
                               "s",
                               "e",
                               ";",
                               " ",
                               "i",
                               "\r",
                               "\n",
                               QString::fromUtf8("\u212A"),
                               QString::fromUtf8("\u037E"),
                               QString::fromUtf8("\u0130"),
                               QString::fromUtf8("\u0301"),
                               QString::fromUtf8("\u00e9"),
                               QString::fromUtf8("\u200D"),
                               QString::fromUtf8("\U0001F469"),
                               QString::fromUtf8("\u6771")};
    QRandomGenerator random(20261216);
    const auto randomText = [&](int maxLength, int letters) {
        QString text;
        const int length = 1 + random.bounded(maxLength);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(letters)];
        return text;
    };
    QList<Tab> tabs;
    for (int i = 0; i < 400; ++i)
        tabs << tab(randomText(12, int(alphabet.size())), randomText(6, int(alphabet.size())),
                    BrowserKind::safari);
    for (int round = 0; round < 300; ++round) {
        // Mostly ASCII queries, which are judged by their order too.
        const QString query = randomText(3, round % 4 ? 9 : int(alphabet.size())).trimmed();
        if (query.isEmpty())
            continue;
        ASSERT_TRUE(ranksAsTheMatcher(tabs, query));
    }
}

// Ranking reads where a query's first character first occurs in each field from a table made
// with the tabs, completed as texts prepared on demand come in, and stored only so far into a
// text. One index ranks query after query, as the panel's does, on tabs in several chunks; each
// ranking must be what the matcher says, whatever place the character holds.
TEST_F(SearchResultTest, FirstPlacesRankAsTheMatcher)
{
    const QStringList befores{"q", " ", "-", "_", "/", ".", "@", QString::fromUtf8("\u00e9")};
    const qsizetype places[] = {0, 1, 2, 63, 64, 124, 125, 126, 127, 200};
    QRandomGenerator random(20261217);
    // "k" (or "ki", "kit": a letter the browser names lack) at `place`, after `before`; "q" all
    // around it.
    const auto textWithK = [&](qsizetype place) {
        QString text = place == 0 ? QString() : QString(place - 1, u'q');
        if (place > 0)
            text += befores[random.bounded(int(befores.size()))];
        text += QStringLiteral("kit").first(1 + random.bounded(3));
        return text + QString(random.bounded(140), u'q');
    };
    const auto field = [&] {
        switch (random.bounded(4)) {
        case 0:
            return QString(random.bounded(200), u'q'); // no "k"
        case 1:
            return QString::fromUtf8("\u00c9t\u00e9 ") + textWithK(places[random.bounded(10)]);
        default:
            return textWithK(places[random.bounded(10)]);
        }
    };
    // Texts that end at the last stored position, or just past it.
    QList<Tab> tabs;
    for (qsizetype place : {125, 126, 127})
        tabs << tab(QString(place, u'q') + u'k', QString(place - 1, u'q') + u'.' + u'k');
    // Edge's tabs in one window, Chrome's in many: details with and without a window label.
    for (int i = 0; i < 1500; ++i) {
        tabs << tab(field(), field(), i % 2 ? BrowserKind::chrome : BrowserKind::edge,
                    i % 3 ? std::nullopt : std::optional<QString>(field()));
        if (i % 2)
            tabs.last().windowIndex = 1 + random.bounded(12);
        tabs.last().state.audible = random.bounded(4) == 0;
        tabs.last().state.muted = random.bounded(5) == 0;
        tabs.last().state.pinned = random.bounded(6) == 0;
    }
    TabSearchIndex index;
    index.setTabs(tabs);
    for (const QString &query :
         {QStringLiteral("q"),       QStringLiteral("k"),        QString::fromUtf8("\u00e9"),
          QStringLiteral("ki"),      QStringLiteral("kit"),      QStringLiteral("k"),
          QStringLiteral("qk"),      QStringLiteral("e"),        QStringLiteral("t"),
          QStringLiteral("/"),       QStringLiteral("5"),        QStringLiteral("kq"),
          QStringLiteral("qqqqqk"),  QStringLiteral("g"),        QStringLiteral("w"),
          QStringLiteral("1"),       QStringLiteral("window 1"), QStringLiteral("m"),
          QStringLiteral("audible"), QStringLiteral("d p")}) {
        EXPECT_TRUE(ranksAsTheMatcher(tabs, query, index.rank(query).results()));
    }
}

TEST_F(SearchResultTest, EqualityAndHashCoverEveryMember)
{
    const SearchResult base{tab("t", "u"), 5, {1, 2}, MatchField::url, {}};
    SearchResult other = base;
    EXPECT_EQ(qHash(other), qHash(base));
    other.matchIndices = {1, 3};
    EXPECT_NE(other, base);
    other = base;
    other.matchField = MatchField::title;
    EXPECT_NE(other, base);
    EXPECT_NE(qHash(other), qHash(base));
    other = base;
    other.windowLabel = QStringLiteral("Window 2");
    EXPECT_NE(other, base);
    EXPECT_NE(qHash(other), qHash(base));
    EXPECT_EQ(base.id(), base.tab.id());
}

} // namespace
} // namespace pelorin
