#include "core/browsers/Tab.h"

#include <QSet>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

Tab makeTab(BrowserKind browser, std::optional<QString> windowID, std::optional<QString> tabID)
{
    return Tab{browser,
               2,
               3,
               QStringLiteral("Title"),
               QStringLiteral("https://example.com/a|b"),
               std::nullopt,
               std::move(windowID),
               std::move(tabID),
               {}};
}

struct IdentityCase {
    const char *name;
    Tab tab;
    const char *expected;
};

TEST(Tab, IdentityForms)
{
    const IdentityCase cases[] = {
        {"both identifiers",
         makeTab(BrowserKind::chrome, QStringLiteral("17"), QStringLiteral("42")),
         "chrome|w17|t42"},
        {"window identifier only",
         makeTab(BrowserKind::chromium, QStringLiteral("5"), std::nullopt),
         "chromium|w5|3|https://example.com/a|b"},
        {"tab identifier without window identifier",
         makeTab(BrowserKind::chromium, std::nullopt, QStringLiteral("42")),
         "chromium|2|3|https://example.com/a|b"},
        {"no identifiers", makeTab(BrowserKind::safari, std::nullopt, std::nullopt),
         "safari|2|3|https://example.com/a|b"},
        {"safari window", makeTab(BrowserKind::safari, QStringLiteral("9"), std::nullopt),
         "safari|w9|3|https://example.com/a|b"},
        {"empty identifiers are present",
         makeTab(BrowserKind::edge, QStringLiteral(""), QStringLiteral("")), "edge|w|t"},
    };
    for (const IdentityCase &c : cases)
        EXPECT_EQ(c.tab.id(), QString::fromUtf8(c.expected)) << c.name;
}

TEST(Tab, IdentityIgnoresIndexAndUrlWhenBothIdentifiersArePresent)
{
    Tab moved = makeTab(BrowserKind::chrome, QStringLiteral("17"), QStringLiteral("42"));
    moved.windowIndex = 9;
    moved.tabIndex = 1;
    moved.url = QStringLiteral("https://elsewhere.example/");
    EXPECT_EQ(moved.id(), QStringLiteral("chrome|w17|t42"));
}

TEST(Tab, EqualityIsMemberwiseAndStricterThanIdentity)
{
    const Tab tab = makeTab(BrowserKind::chrome, QStringLiteral("1"), QStringLiteral("2"));
    Tab retitled = tab;
    retitled.title = QStringLiteral("Other title");
    EXPECT_EQ(retitled.id(), tab.id());
    EXPECT_NE(retitled, tab);

    Tab withHint = tab;
    withHint.accountHint = QStringLiteral("ada@example.com");
    EXPECT_NE(withHint, tab);
    EXPECT_EQ(Tab(tab), tab);
}

TEST(Tab, HashAgreesWithEqualityAndTellsAbsentFromEmpty)
{
    const Tab tab = makeTab(BrowserKind::chrome, QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(qHash(tab), qHash(Tab(tab)));
    EXPECT_EQ(qHash(tab, 7), qHash(Tab(tab), 7));

    Tab emptyHint = tab;
    emptyHint.accountHint = QString();
    EXPECT_NE(emptyHint, tab);
    EXPECT_NE(qHash(emptyHint), qHash(tab));

    QSet<Tab> set{tab, emptyHint, tab};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(std::hash<Tab>()(tab), qHash(tab));
}

} // namespace
} // namespace pelorin
