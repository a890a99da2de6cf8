#include "core/search/TabSearchIndex.h"

#include "core/search/FuzzyMatcher.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <thread>

namespace pelorin {
namespace {

Tab tab(qint64 number, const QString &title, BrowserKind browser = BrowserKind::chrome)
{
    return Tab{browser,
               1,
               number,
               title,
               QStringLiteral("https://site.test/%1").arg(number),
               std::nullopt,
               QStringLiteral("w"),
               QString::number(number),
               {}};
}

// Titles that tell a query narrowed from the wrong hits apart: "café" is no hit of "cafe",
// but is one of "cafe\u0301" (the same characters once decomposed).
QList<Tab> cafeTabs()
{
    return {tab(1, QString::fromUtf8("caf\u00e9 de flore")),
            tab(2, QStringLiteral("cafe menu")),
            tab(3, QString::fromUtf8("Cafe\u0301 noir")),
            tab(4, QStringLiteral("Cafeteria")),
            tab(5, QStringLiteral("github: pull requests")),
            tab(6, QStringLiteral("git log")),
            tab(7, QStringLiteral("gitlab")),
            tab(8, QStringLiteral("news"), BrowserKind::edge)};
}

class TabSearchIndexTest : public ::testing::Test {
protected:
    TabSearchIndexTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TabSearchIndexTest() override { QLocale::setDefault(QLocale::system()); }
};

// One index ranks query after query, as typing does. Each ranking must be what a fresh ranking
// of the same tabs gives; `narrowed` says whether it may start from the last query's hits.
TEST_F(TabSearchIndexTest, NarrowedRankingsEqualFreshOnes)
{
    const QList<Tab> tabs = cafeTabs();
    QList<Tab> changed = tabs;
    changed[6].title = QStringLiteral("github mirror");
    changed.removeAt(5);

    struct Step {
        const char *name;
        QList<Tab> tabs;
        QString query;
        bool narrowed;
    };
    const Step steps[] = {
        {"first query", tabs, "caf", false},
        {"one more letter", tabs, "cafe", true},
        {"a combining mark changes the last character", tabs, QString::fromUtf8("cafe\u0301"),
         false},
        {"the same characters precomposed", tabs, QString::fromUtf8("caf\u00e9"), true},
        {"typing on after the accent", tabs, QString::fromUtf8("caf\u00e9 "), true},
        {"trimmed, then a word", tabs, QString::fromUtf8(" caf\u00e9 d"), true},
        {"emptied", tabs, "", false},
        {"after the empty query", tabs, "g", false},
        {"only spaces around", tabs, "  gi ", true},
        {"inner space", tabs, "gi t", true},
        {"shortened", tabs, "git", false},
        {"longer again", tabs, "gith", true},
        {"the same query again", tabs, "gith", true},
        {"changed tab list", changed, "githu", false},
        {"typing on in the changed list", changed, "github", true},
        {"a browser name", changed, "newsedge", false},
        {"no hits", changed, "zzz", false},
        {"typing on from no hits", changed, "zzzz", true},
    };
    TabSearchIndex index;
    for (const Step &step : steps) {
        index.setTabs(step.tabs);
        const qsizetype narrowedBefore = index.statistics().narrowed;
        const QList<SearchResult> ranked = index.rank(step.query).results();
        EXPECT_EQ(ranked, SearchResult::rank(step.tabs, step.query)) << step.name;
        EXPECT_EQ(index.statistics().narrowed - narrowedBefore, step.narrowed ? 1 : 0) << step.name;
    }
    EXPECT_EQ(index.statistics().rankings, qsizetype(std::size(steps)));
}

// A list prepared on another thread and handed over ranks as a list the index prepares itself.
// The hand-over drops the last query's hits, so typing on starts afresh; titles ordered ahead
// serve under the same locale only.
TEST_F(TabSearchIndexTest, ListsPreparedOnAnotherThreadRankAsListsPreparedHere)
{
    // "git" scores the last three alike, so their titles order them: English puts "ä1"
    // after "a1", Swedish after "z1".
    QList<Tab> tabs = cafeTabs();
    tabs << tab(20, QStringLiteral("z1 git")) << tab(21, QString::fromUtf8("ä1 git"))
         << tab(22, QStringLiteral("a1 git"));
    QList<Tab> changed = tabs;
    changed[6].title = QStringLiteral("github mirror");
    changed.removeAt(5);
    const auto preparedElsewhere = [](const QList<Tab> &tabs,
                                      const std::optional<QLocale> &titleLocale) {
        std::optional<TabSearchIndex::Preparation> prepared;
        std::thread([&] { prepared.emplace(tabs, titleLocale); }).join();
        return std::move(*prepared);
    };

    struct Step {
        const char *name;
        QList<Tab> tabs;
        std::optional<QLocale> titleLocale;
        QString query; // extends "git", ranked on the index's list before each hand-over
    };
    const Step steps[] = {
        {"texts only", tabs, std::nullopt, "git"},
        {"titles ordered ahead", tabs, QLocale(), "git"},
        {"titles ordered ahead under another locale", tabs,
         QLocale(QLocale::Swedish, QLocale::Sweden), "git"},
        {"a changed list", changed, QLocale(), "gith"},
        {"an empty list", {}, QLocale(), "gith"},
    };
    TabSearchIndex index;
    index.setTabs(tabs);
    for (const Step &step : steps) {
        index.rank(QStringLiteral("git"));
        const qsizetype narrowedBefore = index.statistics().narrowed;
        index.setTabs(preparedElsewhere(step.tabs, step.titleLocale));
        EXPECT_EQ(index.tabs(), step.tabs) << step.name;
        EXPECT_EQ(index.rank(step.query).results(), SearchResult::rank(step.tabs, step.query))
            << step.name;
        EXPECT_EQ(index.statistics().narrowed, narrowedBefore) << step.name;
    }
}

// The first screen is picked before the rest is ordered; rows read in any order must be those
// of the full order. Many equal scores and titles, so ties decide most places.
TEST_F(TabSearchIndexTest, RowsReadInAnyOrderFollowTheFullOrder)
{
    QList<Tab> tabs;
    for (int i = 0; i < 300; ++i) {
        tabs << tab(i, QStringLiteral("%1 page %2").arg(QChar(u'a' + i % 3)).arg(i % 4),
                    i % 5 ? BrowserKind::chrome : BrowserKind::brave);
    }
    for (const QString &query :
         {QStringLiteral("page"), QStringLiteral("pg"), QStringLiteral("chrome"), QString()}) {
        const QList<SearchResult> expected = SearchResult::rank(tabs, query);
        ASSERT_GT(expected.size(), 100) << query.toStdString();
        const QList<qsizetype> readOrders[] = {
            {0, 1, 2, 31, 32, 33, 299 % expected.size()},
            {40, 0, 5},
            {expected.size() - 1, 0},
        };
        for (const QList<qsizetype> &positions : readOrders) {
            TabSearchIndex index;
            index.setTabs(tabs);
            const TabRanking &ranking = index.rank(query);
            ASSERT_EQ(ranking.size(), expected.size());
            for (const qsizetype position : positions)
                EXPECT_EQ(ranking.result(position), expected[position])
                    << query.toStdString() << " row " << position;
            EXPECT_EQ(ranking.results(), expected) << query.toStdString();
        }
    }
}

// The text a hit in `field` matched; a tab's details start with the window label its result
// carries.
QString fieldText(const SearchResult &result, MatchField field)
{
    const Tab &tab = result.tab;
    switch (field) {
    case MatchField::title:
        return tab.title;
    case MatchField::url:
        return tab.url;
    case MatchField::accountHint:
        return tab.accountHint.value_or(QString());
    case MatchField::browser:
        return tab.browser.displayName();
    case MatchField::details: {
        QStringList words;
        if (!result.windowLabel.isEmpty())
            words << result.windowLabel;
        if (tab.state.audible)
            words << QStringLiteral("audible");
        if (tab.state.muted)
            words << QStringLiteral("muted");
        if (tab.state.pinned)
            words << QStringLiteral("pinned");
        return words.join(u' ');
    }
    }
    return {};
}

// A ranking keeps each hit's score and field only; a row's positions are found when it is
// read, for the query ranked last. After typing on, rows read in any order, the last first,
// show where the longer query matched, in the field that won: title, url, account, browser or
// details.
TEST_F(TabSearchIndexTest, PositionsReadLaterAreThoseOfTheLastQuery)
{
    QList<Tab> tabs = cafeTabs();
    tabs << tab(9, QStringLiteral("zzz"));
    tabs.last().url = QStringLiteral("https://gitea.test/");
    tabs << tab(10, QStringLiteral("zzz"));
    tabs.last().accountHint = QStringLiteral("gitter");
    tabs << tab(11, QString::fromUtf8("\u00fcber g-i-t \u00e9"));
    tabs << tab(12, QStringLiteral("dead end"), BrowserKind::edge);
    tabs << tab(13, QStringLiteral("zzz"));
    tabs.last().windowIndex = 2;
    tabs.last().state.pinned = true;

    struct Typing {
        QStringList queries;
        MatchField winner; // a field some hit of the last query wins with
    };
    const Typing typings[] = {
        {{"g", "gi", "git"}, MatchField::url},     {{"g", "gi", "git"}, MatchField::accountHint},
        {{"e", "ed", "edg"}, MatchField::browser}, {{"w", "wi", "win"}, MatchField::details},
        {{"p", "pi", "pin"}, MatchField::details},
    };
    for (const Typing &typing : typings) {
        TabSearchIndex index;
        index.setTabs(tabs);
        for (const QString &query : typing.queries.first(typing.queries.size() - 1))
            index.rank(query);
        const QString query = typing.queries.last();
        const TabRanking &ranking = index.rank(query);
        EXPECT_EQ(index.statistics().narrowed, typing.queries.size() - 1);
        ASSERT_FALSE(ranking.isEmpty());
        bool winnerSeen = false;
        for (qsizetype i = ranking.size() - 1; i >= 0; --i) {
            const RankedHit hit = ranking.hit(i);
            const std::optional<FuzzyMatcher::Match> expected =
                FuzzyMatcher::match(query, fieldText(ranking.result(i), hit.field));
            ASSERT_TRUE(expected) << query.toStdString() << " row " << i;
            EXPECT_EQ(hit.matchIndices, expected->indices) << query.toStdString() << " row " << i;
            EXPECT_EQ(hit.score, expected->score + scoreAdjustment(hit.field));
            EXPECT_EQ(ranking.result(i).matchIndices, expected->indices);
            winnerSeen = winnerSeen || hit.field == typing.winner;
        }
        EXPECT_TRUE(winnerSeen) << query.toStdString();
        EXPECT_EQ(index.rank(query).results(), SearchResult::rank(tabs, query));

        // A blank query lists every tab, with no positions.
        const TabRanking &all = index.rank(QString());
        ASSERT_EQ(all.size(), tabs.size());
        for (qsizetype i = 0; i < all.size(); ++i)
            EXPECT_TRUE(all.hit(i).matchIndices.isEmpty());
    }
}

TEST_F(TabSearchIndexTest, FindsAResultByItsIdentity)
{
    TabSearchIndex index;
    const QList<Tab> tabs = cafeTabs();
    index.setTabs(tabs);
    const TabRanking &ranking = index.rank(QStringLiteral("git"));
    ASSERT_EQ(ranking.size(), 3);
    for (qsizetype i = 0; i < ranking.size(); ++i)
        EXPECT_EQ(ranking.indexOf(ranking.result(i).id()), i);
    EXPECT_EQ(ranking.indexOf(tabs[0].id()), -1); // a tab, but no hit
    EXPECT_EQ(ranking.indexOf(QString()), -1);
}

// Tabs of one window, many of them equal hits of a query, so a screen is picked from the rest
// and ties decide places.
QList<Tab> manyTabs()
{
    QList<Tab> tabs;
    for (int i = 0; i < 300; ++i) {
        tabs << tab(i, QStringLiteral("%1 git page %2").arg(QChar(u'a' + i % 3)).arg(i % 4),
                    i % 5 ? BrowserKind::chrome : BrowserKind::brave);
    }
    return tabs;
}

QList<Tab> without(const QList<Tab> &tabs, const QList<qsizetype> &positions)
{
    QList<Tab> left;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (!positions.contains(i))
            left << tabs[i];
    }
    return left;
}

// A hidden tab leaves the last ranking at once, wherever its row is (in the first screen, in
// the rest not yet ordered, in a list of every tab), and stays out of later ones: each ranking
// is that of the tabs left. Hiding only narrows, so typing on still starts from the last hits;
// a tab let back in may be missing from them, so the query after starts afresh.
TEST_F(TabSearchIndexTest, HiddenTabsLeaveEveryRankingUntilLetBackIn)
{
    // Every title holds "git page", so ties order the hits: titles "a git page 0" (every
    // twelfth tab from 0) fill most of the first screen.
    const QList<Tab> tabs = manyTabs();
    struct Step {
        const char *name;
        std::optional<QString> query; // ranked first; otherwise the last ranking is read on
        QList<qsizetype> reading;     // rows read before the change
        std::optional<qsizetype> hideTab, unhideTab;
        QList<qsizetype> hidden; // after the change
        bool narrowed;
    };
    const Step steps[] = {
        {"a row of the first screen", "g", {0}, 12, {}, {12}, false},
        {"a row not yet ordered", {}, {}, 298, {}, {12, 298}, false},
        {"typing on", "gi", {}, {}, {}, {12, 298}, true},
        {"the first row, all ordered", "git", {0, 297}, 0, {}, {0, 12, 298}, true},
        {"typing on again", "git p", {}, {}, {}, {0, 12, 298}, true},
        {"let back in", {}, {}, {}, 12, {0, 298}, false},
        {"typing on after it", "git pa", {}, {}, {}, {0, 298}, false},
        {"every tab listed", "", {3}, 5, {}, {0, 5, 298}, false},
        {"a query again", "pa", {}, {}, {}, {0, 5, 298}, false},
    };
    TabSearchIndex index;
    index.setTabs(tabs);
    QString query;
    const TabRanking *ranking = nullptr;
    for (const Step &step : steps) {
        const qsizetype narrowedBefore = index.statistics().narrowed;
        if (step.query) {
            query = *step.query;
            ranking = &index.rank(query);
        }
        for (const qsizetype row : step.reading)
            ranking->hit(row);
        if (step.hideTab)
            index.hide(quint32(*step.hideTab));
        if (step.unhideTab)
            index.unhide(quint32(*step.unhideTab));
        // A tab let back in is in the rankings from the next one on.
        if (!step.unhideTab) {
            EXPECT_EQ(ranking->results(), SearchResult::rank(without(tabs, step.hidden), query))
                << step.name;
        }
        for (qsizetype i = 0; i < tabs.size(); ++i)
            EXPECT_EQ(index.isHidden(quint32(i)), step.hidden.contains(i)) << step.name << i;
        EXPECT_EQ(index.statistics().narrowed - narrowedBefore, step.narrowed ? 1 : 0) << step.name;
    }

    // The same list again keeps its hidden tabs; a list prepared anew has none.
    index.setTabs(QList<Tab>(tabs.begin(), tabs.end()));
    EXPECT_EQ(index.rank(query).size(), SearchResult::rank(tabs, query).size() - 3);
    index.setTabs(TabSearchIndex::Preparation(tabs));
    EXPECT_EQ(index.rank(query).results(), SearchResult::rank(tabs, query));
}

// Tabs in recency order break ties by that order, never by title; blank queries list them as
// they are, either way.
TEST_F(TabSearchIndexTest, TabsInRecencyOrderBreakTiesByThatOrder)
{
    // "chrome" matches each tab through the browser's name alone, with one score.
    const QList<Tab> tabs{tab(1, QStringLiteral("Zebra")), tab(2, QStringLiteral("banana")),
                          tab(3, QStringLiteral("Apple")), tab(4, QStringLiteral("chrome tab"))};
    const auto titles = [](const TabRanking &ranking) {
        QStringList list;
        for (const SearchResult &result : ranking.results())
            list << result.tab.title;
        return list;
    };
    TabSearchIndex index;
    index.setTabs(tabs);
    EXPECT_EQ(titles(index.rank(QStringLiteral("chrome"))),
              (QStringList{"chrome tab", "Apple", "banana", "Zebra"}));
    index.setTabOrder(TabOrder::mostRecentFirst);
    EXPECT_EQ(index.statistics().narrowed, 0);
    EXPECT_EQ(titles(index.rank(QStringLiteral("chrome"))),
              (QStringList{"chrome tab", "Zebra", "banana", "Apple"}));
    EXPECT_EQ(index.statistics().narrowed, 0) << "the order changed: the last hits are gone";
    EXPECT_EQ(titles(index.rank(QStringLiteral("chro"))),
              (QStringList{"chrome tab", "Zebra", "banana", "Apple"}));
    EXPECT_EQ(titles(index.rank(QString())),
              (QStringList{"Zebra", "banana", "Apple", "chrome tab"}));
    index.setTabOrder(TabOrder::asListed);
    EXPECT_EQ(titles(index.rank(QString())),
              (QStringList{"Zebra", "banana", "Apple", "chrome tab"}));

    // Among many hits, a screen picked first and the rest ordered later agree.
    const QList<Tab> many = manyTabs();
    index.setTabs(many);
    index.setTabOrder(TabOrder::mostRecentFirst);
    const TabRanking &ranking = index.rank(QStringLiteral("chrome"));
    ranking.hit(0);
    qint64 lastScore = std::numeric_limits<qint64>::max();
    qsizetype lastPlace = -1;
    for (qsizetype i = 0; i < ranking.size(); ++i) {
        const RankedHit hit = ranking.hit(i);
        const qsizetype place = many.indexOf(*hit.tab);
        ASSERT_LE(hit.score, lastScore);
        if (hit.score == lastScore) {
            ASSERT_LT(lastPlace, place) << i;
        }
        lastScore = hit.score;
        lastPlace = place;
    }
}

TEST_F(TabSearchIndexTest, APreparationKnowsWhichListingItHolds)
{
    QList<Tab> listed = cafeTabs();
    for (qsizetype i = 0; i < listed.size(); ++i)
        listed[i].state.lastAccessed = 1000 + (i * 5) % 8;
    const QList<Tab> recent = byRecency(listed);
    ASSERT_NE(recent, listed);
    QList<Tab> changed = listed;
    changed[2].title = QStringLiteral("renamed");

    struct Case {
        const char *name;
        TabSearchIndex::Preparation prepared;
        QList<Tab> listing;
        TabOrder order;
        bool holds;
    };
    const Case cases[] = {
        {"as listed", TabSearchIndex::Preparation(listed), listed, TabOrder::asListed, true},
        {"a copy of the listing", TabSearchIndex::Preparation(listed),
         QList<Tab>(listed.begin(), listed.end()), TabOrder::asListed, true},
        {"ordered by the preparation",
         TabSearchIndex::Preparation(listed, std::nullopt, TabOrder::mostRecentFirst), listed,
         TabOrder::mostRecentFirst, true},
        {"ordered before", TabSearchIndex::Preparation(recent), listed, TabOrder::mostRecentFirst,
         true},
        {"in the other order", TabSearchIndex::Preparation(listed), listed,
         TabOrder::mostRecentFirst, false},
        {"ordered, but listed is wanted",
         TabSearchIndex::Preparation(listed, std::nullopt, TabOrder::mostRecentFirst), listed,
         TabOrder::asListed, false},
        {"another listing", TabSearchIndex::Preparation(listed), changed, TabOrder::asListed,
         false},
        {"another listing, ordered",
         TabSearchIndex::Preparation(listed, std::nullopt, TabOrder::mostRecentFirst), changed,
         TabOrder::mostRecentFirst, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.prepared.holds(c.listing, c.order), c.holds) << c.name;
    EXPECT_EQ(TabSearchIndex::Preparation(listed, std::nullopt, TabOrder::mostRecentFirst).tabs(),
              recent);
}

} // namespace
} // namespace pelorin
