#include "core/search/TabSearchIndex.h"

#include "core/search/FuzzyMatcher.h"

#include <QLocale>
#include <gtest/gtest.h>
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
               QString::number(number), {}};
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

QString fieldText(const Tab &tab, MatchField field)
{
    switch (field) {
    case MatchField::title:
        return tab.title;
    case MatchField::url:
        return tab.url;
    case MatchField::accountHint:
        return tab.accountHint.value_or(QString());
    case MatchField::browser:
        return tab.browser.displayName();
    }
    return {};
}

// A ranking keeps each hit's score and field only; a row's positions are found when it is
// read, for the query ranked last. After typing on, rows read in any order, the last first,
// show where the longer query matched, in the field that won: title, url, account or browser.
TEST_F(TabSearchIndexTest, PositionsReadLaterAreThoseOfTheLastQuery)
{
    QList<Tab> tabs = cafeTabs();
    tabs << tab(9, QStringLiteral("zzz"));
    tabs.last().url = QStringLiteral("https://gitea.test/");
    tabs << tab(10, QStringLiteral("zzz"));
    tabs.last().accountHint = QStringLiteral("gitter");
    tabs << tab(11, QString::fromUtf8("\u00fcber g-i-t \u00e9"));
    tabs << tab(12, QStringLiteral("dead end"), BrowserKind::edge);

    struct Typing {
        QStringList queries;
        MatchField winner; // a field some hit of the last query wins with
    };
    const Typing typings[] = {
        {{"g", "gi", "git"}, MatchField::url},
        {{"g", "gi", "git"}, MatchField::accountHint},
        {{"e", "ed", "edg"}, MatchField::browser},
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
                FuzzyMatcher::match(query, fieldText(*hit.tab, hit.field));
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

} // namespace
} // namespace pelorin
