#include "core/search/SearchViewModel.h"

#include "support/MemoryUserDefaults.h"

#include <QSignalSpy>
#include <functional>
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
               QString::number(number),
               {}};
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

QList<Tab> tabsWithout(const QList<Tab> &tabs, const QList<int> &numbers)
{
    QList<Tab> left;
    for (const Tab &tab : tabs) {
        if (!numbers.contains(tab.tabIndex))
            left << tab;
    }
    return left;
}

// Closing the selected row takes it out at once: the next row moves into its place, selected;
// the last row's place is taken by the row above. The list hears of it as of any change, and
// nothing is ranked again.
TEST_F(SearchViewModelTest, HidingARowKeepsTheSelectionsPlace)
{
    struct Case {
        const char *name;
        QString query;
        qint64 selected;
        qint64 hiddenRow;
        qint64 expectedIndex;
        std::optional<int> expectedTab; // selected afterwards
    };
    // "page" ranks the tabs by title: page 1, page 2, page 3, page 4, page 5.
    const Case cases[] = {
        {"the selected row", {}, 2, 2, 2, 4},
        {"the selected row of a query", "page", 1, 1, 1, 3},
        {"the last row", {}, 4, 4, 3, 4},
        {"a row above the selection", {}, 3, 1, 2, 4},
        {"a row below the selection", "page", 1, 3, 1, 2},
        {"the only row", "page 5", 0, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SearchViewModel model(defaults);
        const QList<Tab> tabs = numberedTabs({1, 2, 3, 4, 5});
        model.load({tabs, {}});
        model.setQuery(c.query);
        model.select(c.selected);
        const SearchResult hidden = model.result(c.hiddenRow);
        const qsizetype rankings = model.rankings();
        const quint64 version = model.resultsVersion();
        QSignalSpy results(&model, &SearchViewModel::resultsChanged);
        QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);

        ASSERT_TRUE(model.hideTab(hidden.id())) << c.name;

        EXPECT_EQ(model.selectedIndex(), c.expectedIndex) << c.name;
        EXPECT_EQ(model.scrollTrigger().index, c.expectedIndex) << c.name;
        if (c.expectedTab)
            EXPECT_EQ(model.selected()->tab, numberedTab(*c.expectedTab)) << c.name;
        else
            EXPECT_FALSE(model.selected().has_value()) << c.name;
        EXPECT_EQ(model.ranking().results(),
                  SearchResult::rank(tabsWithout(tabs, {int(hidden.tab.tabIndex)}), c.query))
            << c.name;
        EXPECT_EQ(results.count(), 1) << c.name;
        EXPECT_EQ(scrolls.count(), 1) << c.name;
        EXPECT_GT(model.resultsVersion(), version) << c.name;
        EXPECT_EQ(model.rankings(), rankings) << c.name;
        EXPECT_EQ(model.tabs(), tabs) << c.name << ": the listing itself is unchanged";
    }
}

TEST_F(SearchViewModelTest, HidingWhatIsNoResultChangesNothing)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 12}), {}});
    model.setQuery(QStringLiteral("page 1"));
    QSignalSpy results(&model, &SearchViewModel::resultsChanged);
    QSignalSpy scrolls(&model, &SearchViewModel::scrollTriggerChanged);
    EXPECT_FALSE(model.hideTab(numberedTab(2).id())) << "a tab, but no result of the query";
    EXPECT_FALSE(model.hideTab(numberedTab(7).id()));
    EXPECT_FALSE(model.hideTab(QString()));
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(scrolls.count(), 0);
    model.setQuery(QString());
    EXPECT_EQ(model.resultCount(), 3);
}

// A close takes a while: the refreshes in between still list the tab, and it stays hidden.
// Once a listing comes without it, it is forgotten, so a later tab with its identity shows.
TEST_F(SearchViewModelTest, HiddenTabsStayHiddenWhileListingsHoldThem)
{
    SearchViewModel model(defaults);
    model.load({numberedTabs({1, 2, 3, 4}), {}});
    ASSERT_TRUE(model.hideTab(numberedTab(2).id()));
    struct Step {
        const char *name;
        QList<Tab> listing;
        bool prepared;
        QList<int> shown;
    };
    const Step steps[] = {
        {"the same listing", numberedTabs({1, 2, 3, 4}), false, {1, 3, 4}},
        {"a changed listing", numberedTabs({2, 1, 3, 5}), false, {1, 3, 5}},
        {"a prepared listing", numberedTabs({3, 6, 2}), true, {3, 6}},
        {"a listing without it", numberedTabs({3, 6}), true, {3, 6}},
        {"the identity back", numberedTabs({3, 6, 2}), false, {3, 6, 2}},
    };
    for (const Step &step : steps) {
        if (step.prepared)
            model.load({step.listing, {}}, TabSearchIndex::Preparation(step.listing));
        else
            model.load({step.listing, {}});
        QList<int> shown;
        for (qsizetype i = 0; i < model.resultCount(); ++i)
            shown << int(model.result(i).tab.tabIndex);
        EXPECT_EQ(shown, step.shown) << step.name;
    }
}

// A close that failed puts the tab back where it ranks, the selection staying on its tab. The
// query typed since may have started from hits without it; typing on must find it all the same.
TEST_F(SearchViewModelTest, UnhidingPutsTheTabBackForTheQueriesThatFollow)
{
    SearchViewModel model(defaults);
    const QList<Tab> tabs = numberedTabs({1, 2, 12, 13, 21});
    model.load({tabs, {}});
    model.setQuery(QStringLiteral("page"));
    model.select(1); // page 1, page 12, page 13, page 2, page 21
    ASSERT_EQ(model.selected()->tab, numberedTab(12));
    ASSERT_TRUE(model.hideTab(numberedTab(12).id()));
    model.setQuery(QStringLiteral("page 1"));
    EXPECT_EQ(model.ranking().results(),
              SearchResult::rank(tabsWithout(tabs, {12}), QStringLiteral("page 1")));
    model.select(1);
    ASSERT_EQ(model.selected()->tab, numberedTab(13));

    QSignalSpy results(&model, &SearchViewModel::resultsChanged);
    model.unhideTab(numberedTab(12).id());
    EXPECT_EQ(results.count(), 1);
    EXPECT_EQ(model.ranking().results(), SearchResult::rank(tabs, QStringLiteral("page 1")));
    EXPECT_EQ(model.selected()->tab, numberedTab(13));
    model.setQuery(QStringLiteral("page 12"));
    ASSERT_EQ(model.resultCount(), 1);
    EXPECT_EQ(model.result(0).tab, numberedTab(12));

    model.unhideTab(numberedTab(12).id()); // not hidden: nothing happens
    model.unhideTab(numberedTab(99).id());
    EXPECT_EQ(results.count(), 2);
}

QList<Tab> usedTabs()
{
    // Used in the order 3, 1, 4, 2 (the current one); 5 has no time.
    QList<Tab> tabs = numberedTabs({1, 2, 3, 4, 5});
    const qint64 times[] = {300, 500, 400, 200};
    for (int i = 0; i < 4; ++i)
        tabs[i].state.lastAccessed = times[i];
    return tabs;
}

QList<int> shownTabs(const SearchViewModel &model)
{
    QList<int> shown;
    for (qsizetype i = 0; i < model.resultCount(); ++i)
        shown << int(model.result(i).tab.tabIndex);
    return shown;
}

// Most recent first: the tab the user came from leads the empty query, and equal hits of a
// query follow the same order rather than their titles. A change of order keeps the selected
// tab selected, and keeps the hidden ones hidden.
TEST_F(SearchViewModelTest, RecencyOrdersTheTabsAndTheirTies)
{
    SearchViewModel model(defaults);
    const QList<Tab> tabs = usedTabs();
    model.load({tabs, {}});
    model.select(2);
    ASSERT_TRUE(model.hideTab(numberedTab(5).id()));
    QSignalSpy tabChanges(&model, &SearchViewModel::tabsChanged);
    QSignalSpy results(&model, &SearchViewModel::resultsChanged);

    model.setTabOrder(TabOrder::mostRecentFirst);
    EXPECT_EQ(model.tabOrder(), TabOrder::mostRecentFirst);
    EXPECT_EQ(model.tabs(), byRecency(tabs));
    EXPECT_EQ(shownTabs(model), (QList<int>{3, 1, 4, 2}));
    EXPECT_EQ(model.selected()->tab.tabIndex, 3);
    EXPECT_EQ(model.scrollTrigger().index, 0);
    EXPECT_EQ(tabChanges.count(), 1);
    EXPECT_EQ(results.count(), 1);

    // "page" scores every title alike.
    model.setQuery(QStringLiteral("page"));
    EXPECT_EQ(shownTabs(model), (QList<int>{3, 1, 4, 2}));
    model.setTabOrder(TabOrder::asListed);
    EXPECT_EQ(shownTabs(model), (QList<int>{1, 2, 3, 4}));

    // Later listings are put in the order too.
    model.setTabOrder(TabOrder::mostRecentFirst);
    model.setQuery(QString());
    QList<Tab> later = usedTabs();
    later[4].state.lastAccessed = 450;
    model.load({later, {}});
    EXPECT_EQ(model.tabs(), byRecency(later));
    EXPECT_EQ(shownTabs(model), (QList<int>{3, 1, 4, 2}));

    model.setTabOrder(TabOrder::mostRecentFirst); // unchanged: nothing happens
    EXPECT_EQ(tabChanges.count(), 4);
}

// The panel prepares a listing on another thread in the order it expects. One made in another
// order (the setting changed meanwhile) is set aside and the tabs are prepared here, in order.
TEST_F(SearchViewModelTest, APreparationInTheWrongOrderIsPreparedAgain)
{
    const QList<Tab> tabs = usedTabs();
    struct Case {
        const char *name;
        TabOrder order;
        std::function<TabSearchIndex::Preparation()> prepare;
        bool taken;
    };
    const Case cases[] = {
        {"as listed", TabOrder::asListed, [&] { return TabSearchIndex::Preparation(tabs); }, true},
        {"ordered by the preparation", TabOrder::mostRecentFirst,
         [&] { return TabSearchIndex::Preparation(tabs, std::nullopt, TabOrder::mostRecentFirst); },
         true},
        {"ordered before", TabOrder::mostRecentFirst,
         [&] { return TabSearchIndex::Preparation(byRecency(tabs)); }, true},
        {"listed, recency wanted", TabOrder::mostRecentFirst,
         [&] { return TabSearchIndex::Preparation(tabs); }, false},
        {"ordered, listed wanted", TabOrder::asListed,
         [&] { return TabSearchIndex::Preparation(tabs, std::nullopt, TabOrder::mostRecentFirst); },
         false},
        {"another listing", TabOrder::asListed,
         [&] { return TabSearchIndex::Preparation(numberedTabs({7})); }, false},
    };
    for (const Case &c : cases) {
        SearchViewModel model(defaults);
        model.setTabOrder(c.order);
        TabSearchIndex::Preparation prepared = c.prepare();
        const Tab *preparedTabs = prepared.tabs().constData();
        model.load({tabs, {}}, std::move(prepared));
        EXPECT_EQ(model.tabs(), inOrder(tabs, c.order)) << c.name;
        EXPECT_EQ(model.tabs().constData() == preparedTabs, c.taken) << c.name;
        for (const QString &query : {QString(), QStringLiteral("page")}) {
            model.setQuery(query);
            TabSearchIndex fresh;
            fresh.setTabOrder(c.order);
            fresh.setTabs(inOrder(tabs, c.order));
            EXPECT_EQ(model.ranking().results(), fresh.rank(query).results()) << c.name;
        }
    }
}

// A refresh prepared elsewhere whose tabs did not change leaves the rows as they were, matched
// positions included.
TEST_F(SearchViewModelTest, AnUnchangedPreparedListingKeepsTheRows)
{
    SearchViewModel model(defaults);
    const QList<Tab> tabs = numberedTabs({1, 2, 12});
    model.load({tabs, {}});
    model.setQuery(QStringLiteral("page 1"));
    const QList<SearchResult> before = model.ranking().results();
    ASSERT_FALSE(before.isEmpty());
    QSignalSpy results(&model, &SearchViewModel::resultsChanged);
    model.load({tabs, {}}, TabSearchIndex::Preparation(QList<Tab>(tabs.begin(), tabs.end())));
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(model.ranking().results(), before);
    EXPECT_FALSE(model.result(0).matchIndices.isEmpty());
}

} // namespace
} // namespace pelorin
