#include "core/search/TabOrder.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// A tab named by its title, last used at `lastAccessed` when given.
Tab tab(const char *title, std::optional<qint64> lastAccessed,
        BrowserKind browser = BrowserKind::chrome)
{
    Tab made{browser,
             1,
             1,
             QString::fromLatin1(title),
             QStringLiteral("https://site.test/") + QString::fromLatin1(title),
             std::nullopt,
             QStringLiteral("w"),
             QString::fromLatin1(title),
             {}};
    made.state.lastAccessed = lastAccessed;
    return made;
}

QStringList titles(const QList<Tab> &tabs)
{
    QStringList list;
    for (const Tab &t : tabs)
        list << t.title;
    return list;
}

TEST(TabOrder, MostRecentFirstPutsTheTabTheUserCameFromFirst)
{
    struct Case {
        const char *name;
        QList<Tab> tabs;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one tab", {tab("a", 5)}, {"a"}},
        {"the current tab goes last", {tab("a", 10), tab("b", 30), tab("c", 20)}, {"c", "a", "b"}},
        {"equal times keep their order, the first of the latest is current",
         {tab("a", 30), tab("b", 20), tab("c", 30), tab("d", 20)},
         {"c", "b", "d", "a"}},
        {"tabs without a time follow in their own order, before the current one",
         {tab("a", std::nullopt), tab("b", 10), tab("c", std::nullopt), tab("d", 40)},
         {"b", "a", "c", "d"}},
        {"no times at all: as listed", {tab("a", {}), tab("b", {}), tab("c", {})}, {"a", "b", "c"}},
        {"several browsers, one time line",
         {tab("chrome 1", 10), tab("chrome 2", 40), tab("edge 1", 30, BrowserKind::edge),
          tab("edge 2", 50, BrowserKind::edge), tab("safari", {}, BrowserKind::safari)},
         {"chrome 2", "edge 1", "chrome 1", "safari", "edge 2"}},
        {"times before 1970", {tab("a", -5), tab("b", 0), tab("c", -10)}, {"a", "c", "b"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(titles(byRecency(c.tabs)), c.expected) << c.name;
        EXPECT_EQ(titles(inOrder(c.tabs, TabOrder::mostRecentFirst)), c.expected) << c.name;
        // Nothing but the order changes.
        QList<Tab> sorted = byRecency(c.tabs);
        EXPECT_EQ(sorted.size(), c.tabs.size()) << c.name;
        for (const Tab &t : c.tabs)
            EXPECT_TRUE(sorted.contains(t)) << c.name;
    }
}

TEST(TabOrder, AsListedIsTheListItself)
{
    const QList<Tab> tabs{tab("b", 30), tab("a", 10)};
    const QList<Tab> same = inOrder(tabs, TabOrder::asListed);
    EXPECT_EQ(titles(same), (QStringList{"b", "a"}));
    EXPECT_EQ(same.constData(), tabs.constData()); // shared, not copied
}

} // namespace
} // namespace pelorin
