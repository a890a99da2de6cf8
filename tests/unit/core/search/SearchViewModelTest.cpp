#include "core/search/SearchViewModel.h"

#include "support/MemoryUserDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

Tab numberedTab(int number)
{
    return Tab{BrowserKind::chromium,
               1,
               number,
               QStringLiteral("page %1").arg(number),
               QStringLiteral("https://site.test/%1").arg(number),
               std::nullopt,
               QStringLiteral("1"),
               QString::number(number), {}};
}

QList<Tab> numberedTabs(std::initializer_list<int> numbers)
{
    QList<Tab> tabs;
    for (int number : numbers)
        tabs << numberedTab(number);
    return tabs;
}

class SearchViewModelTest : public ::testing::Test {
protected:
    test::MemoryUserDefaults defaults;
};

TEST_F(SearchViewModelTest, StartsWithTheStoredQueryWithoutWritingIt)
{
    {
        SearchViewModel model(defaults);
        EXPECT_EQ(model.query(), QString());
        EXPECT_EQ(model.selectedIndex(), 0);
        EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{0, 0}));
        EXPECT_EQ(model.focusNonce(), 0);
    }
    defaults.values.insert(QStringLiteral("search.lastQuery.v1"), QStringLiteral("abc"));
    SearchViewModel model(defaults);
    EXPECT_EQ(model.query(), QStringLiteral("abc"));
    EXPECT_TRUE(defaults.writes.isEmpty());
}

TEST_F(SearchViewModelTest, StoresEachChangedQueryOnce)
{
    SearchViewModel model(defaults);
    QSignalSpy changes(&model, &SearchViewModel::queryChanged);
    model.setQuery(QStringLiteral("g"));
    model.setQuery(QStringLiteral("gi"));
    model.setQuery(QStringLiteral("gi"));
    model.setQuery(QString());
    EXPECT_EQ(defaults.writes, (QStringList{"search.lastQuery.v1=g", "search.lastQuery.v1=gi",
                                            "search.lastQuery.v1="}));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("search.lastQuery.v1")), QString());
}

TEST_F(SearchViewModelTest, ResultsFollowTabsAndQuery)
{
    SearchViewModel model(defaults);
    QSignalSpy resultChanges(&model, &SearchViewModel::resultsChanged);
    model.load({numberedTabs({1, 2, 12}), {}});
    EXPECT_EQ(model.ranking().results().size(), 3);
    model.setQuery(QStringLiteral("page 1"));
    ASSERT_EQ(model.ranking().results().size(), 2);
    EXPECT_EQ(model.ranking().results()[1].tab, numberedTab(12));
    EXPECT_EQ(resultChanges.count(), 2);

    // A new query is one announcement of its results, with the first row selected.
    model.select(1);
    QSignalSpy selections(&model, &SearchViewModel::selectedIndexChanged);
    model.setQuery(QStringLiteral("page"));
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(resultChanges.count(), 3);
}

// Whatever happened last, the results are the ranking of the current tabs for the current
// query, made afresh.
TEST_F(SearchViewModelTest, ResultsAreAlwaysTheRankingOfTheCurrentTabsAndQuery)
{
    QList<Tab> renamed = numberedTabs({1, 2, 12, 13});
    renamed[1].title = QStringLiteral("page 19");
    struct Step {
        const char *name;
        std::optional<QList<Tab>> load; // otherwise the query changes
        QString query;
    };
    const Step steps[] = {
        {"first load", numberedTabs({1, 2, 12, 13}), {}},
        {"a query", std::nullopt, "page 1"},
        {"typed on", std::nullopt, "page 12"},
        {"a title changed under the query", renamed, {}},
        {"shortened", std::nullopt, "page 1"},
        {"spaces around", std::nullopt, " page 1 "},
        {"tabs gone", QList<Tab>{}, {}},
        {"tabs back", numberedTabs({13, 12, 2, 1}), {}},
        {"emptied", std::nullopt, ""},
        {"a browser name", std::nullopt, "chromium"},
    };
    SearchViewModel model(defaults);
    for (const Step &step : steps) {
        if (step.load)
            model.load({*step.load, {}});
        else
            model.setQuery(step.query);
        const QList<SearchResult> expected = SearchResult::rank(model.tabs(), model.query());
        EXPECT_EQ(model.ranking().results(), expected) << step.name;
        ASSERT_EQ(model.resultCount(), expected.size()) << step.name;
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(model.result(i), expected[i]) << step.name << " row " << i;
    }
}

// A list reads the results row after row and the keyboard and mouse read them on every move:
// the tabs are ranked once per change of the query or the tabs, never per read.
TEST_F(SearchViewModelTest, RanksOncePerChangeOfQueryOrTabs)
{
    SearchViewModel model(defaults);
    const QList<Tab> tabs = numberedTabs({1, 2, 3, 12, 13, 21});
    model.load({tabs, {}});
    const auto readAndMove = [&model] {
        for (int pass = 0; pass < 2; ++pass) {
            for (qsizetype i = 0; i < model.resultCount(); ++i)
                model.result(i);
            model.ranking().results();
        }
        model.moveDown();
        model.moveDown();
        model.moveUp();
        model.select(1);
        model.select(3);
        model.selected();
        model.prepareForShow();
    };
    readAndMove();
    qsizetype rankings = model.rankings();
    const auto newRankings = [&] {
        const qsizetype made = model.rankings() - rankings;
        rankings = model.rankings();
        return made;
    };

    for (const char *query : {"p", "pa", "page", "page ", "page 1", "page", "", "2"}) {
        model.setQuery(QString::fromUtf8(query));
        model.resetToTop();
        readAndMove();
        EXPECT_EQ(newRankings(), 1) << query;
    }
    model.setQuery(QStringLiteral("2"));
    readAndMove();
    EXPECT_EQ(newRankings(), 0) << "the same query";
    model.load({tabs, {}});
    readAndMove();
    EXPECT_EQ(newRankings(), 0) << "the same tabs";
    model.load({numberedTabs({2, 12}), {}});
    readAndMove();
    EXPECT_EQ(newRankings(), 1) << "other tabs";
}

TEST_F(SearchViewModelTest, MovesWithinTheResultsAndLogsEachMove)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3}), {}});
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);
    QSignalSpy selections(&model, &SearchViewModel::selectedIndexChanged);

    model.moveUp();
    EXPECT_EQ(model.selectedIndex(), 0);
    model.moveDown();
    model.moveDown();
    EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{2, 2}));
    model.moveDown();
    EXPECT_EQ(model.selectedIndex(), 2);
    model.moveUp();

    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{1, 3}));
    EXPECT_EQ(scrolls.count(), 3);
    EXPECT_EQ(selections.count(), 3);
    EXPECT_EQ(model.selected()->tab, numberedTab(2));
}

TEST_F(SearchViewModelTest, MovesAreIgnoredWithoutResults)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1}), {}});
    model.setQuery(QStringLiteral("nothing matches this"));
    const ScrollTrigger afterQuery = model.scrollTrigger();
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);
    QSignalSpy selections(&model, &SearchViewModel::selectedIndexChanged);
    model.moveDown();
    model.moveUp();
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_EQ(model.scrollTrigger(), afterQuery);
    EXPECT_FALSE(model.selected().has_value());
    EXPECT_EQ(scrolls.count(), 0);
    EXPECT_EQ(selections.count(), 0);
}

TEST_F(SearchViewModelTest, LoadKeepsTheSelectedTabWhereverItMoved)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3, 4, 5, 6}), {}});
    model.select(2);
    const ScrollTrigger before = model.scrollTrigger();

    model.load({numberedTabs({1, 2, 4, 5, 6, 3}), {}});

    EXPECT_EQ(model.selectedIndex(), 5);
    EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{5, before.nonce + 1}));
    EXPECT_EQ(model.selected()->tab, numberedTab(3));
}

TEST_F(SearchViewModelTest, LoadClampsWhenTheSelectedTabIsGone)
{
    struct Case {
        QList<Tab> next;
        qint64 expectedIndex;
    };
    for (const Case &c : {Case{numberedTabs({20, 21, 22}), 2}, Case{{}, 0}}) {
        SearchViewModel model(defaults);
        model.load({numberedTabs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), {}});
        model.select(7);
        model.load({c.next, {}});
        EXPECT_EQ(model.selectedIndex(), c.expectedIndex);
        EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{c.expectedIndex, 1}));
    }
}

TEST_F(SearchViewModelTest, LoadThatKeepsTheRowRequestsNoScroll)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3}), {}});
    model.select(1);
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);
    QSignalSpy failures(&model, &SearchViewModel::failuresChanged);
    const TabFetchFailure failure{
        BrowserKind::brave, TabProviderError::notAuthorized(QStringLiteral("com.brave.Browser"))};
    model.load({numberedTabs({1, 2, 3, 4}), {failure}});
    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_EQ(scrolls.count(), 0);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(model.failures(), QList<TabFetchFailure>{failure});
}

TEST_F(SearchViewModelTest, ClickAndHoverSelectWithoutScrolling)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3}), {}});
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);

    model.select(2);
    EXPECT_EQ(model.selectedIndex(), 2);
    model.select(1);
    EXPECT_EQ(model.selectedIndex(), 1);
    model.select(3);
    model.select(-1);
    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_EQ(scrolls.count(), 0);
}

TEST_F(SearchViewModelTest, ShowingAgainRescrollsAndRequestsFocus)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3}), {}});
    model.select(2);
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);
    QSignalSpy focus(&model, &SearchViewModel::focusNonceChanged);

    model.prepareForShow();
    model.prepareForShow();

    EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{2, 2}));
    EXPECT_EQ(model.focusNonce(), 2);
    EXPECT_EQ(scrolls.count(), 2);
    EXPECT_EQ(focus.count(), 2);
    EXPECT_EQ(model.selectedIndex(), 2);
}

TEST_F(SearchViewModelTest, ResetToTopSelectsAndScrollsToTheFirstRow)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3}), {}});
    model.select(2);
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);
    model.resetToTop();
    model.resetToTop();
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_EQ(model.scrollTrigger(), (ScrollTrigger{0, 2}));
    EXPECT_EQ(scrolls.count(), 2);
}

} // namespace
} // namespace pelorin
