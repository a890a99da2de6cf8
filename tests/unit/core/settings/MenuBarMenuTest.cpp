/*
 * Checks the menu model as plain data and callbacks, without showing a menu. The bundle info fixes
 * the title row, and every other row is compared with a literal table. A hotkey passed to
 * applyHotkey must change the key equivalent of the search row and announce it through one
 * searchItemChanged signal. Actions reach the handlers assigned to the menu, either through
 * trigger or through handleSearch.
 */
#include "core/settings/MenuBarMenu.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The title row joins the short version and the commit hash with a dot, giving 1.4.9f2c1e0. The
// bundle version 57 appears in no expected row.
const QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4")},
                       {QStringLiteral("CFBundleVersion"), QStringLiteral("57")},
                       {QStringLiteral("PelorinCommitHash"), QStringLiteral("9f2c1e0")}};

TEST(MenuBarMenu, SevenRowsInOrder)
{
    const MenuBarMenu menu(info);
    const auto &rows = menu.rows();
    // Has to stop the test on failure: the loop below runs over rows.size(), so an eighth row
    // would read past the end of expected.
    ASSERT_EQ(rows.size(), 7u);
    const struct {
        bool separator;
        const char *title;
        const char *keyEquivalent;
        const char *symbol;
        bool enabled;
        std::optional<MenuBarAction> action;
    } expected[] = {
        {false, "Pelorin 1.4.9f2c1e0", "", "", false, std::nullopt},
        {true, "", "", "", false, std::nullopt},
        {false, "Search Tabs", "", "magnifyingglass", true, MenuBarAction::search},
        {true, "", "", "", false, std::nullopt},
        {false, "Settings…", ",", "gearshape", true, MenuBarAction::preferences},
        {true, "", "", "", false, std::nullopt},
        {false, "Quit Pelorin", "q", "xmark.circle", true, MenuBarAction::quit},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].isSeparator, expected[i].separator);
        EXPECT_EQ(rows[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(rows[i].keyEquivalent, QString::fromUtf8(expected[i].keyEquivalent));
        EXPECT_EQ(rows[i].symbolName, QString::fromUtf8(expected[i].symbol));
        EXPECT_EQ(rows[i].enabled, expected[i].enabled);
        EXPECT_EQ(rows[i].action, expected[i].action);
        // The default menu modifier until a hotkey says otherwise.
        EXPECT_EQ(rows[i].keyEquivalentModifierMask, std::nullopt);
    }
    // Compares addresses, not contents: searchItem must refer to the row inside the list, so that
    // a change to it shows in rows() too.
    EXPECT_EQ(&menu.searchItem(), &rows[2]);
}

TEST(MenuBarMenu, ApplyHotkeySetsTheSearchItemsKeyEquivalent)
{
    using namespace CarbonModifier;
    const struct {
        HotkeyCombo combo;
        QString keyEquivalent;
        // The row's own mask is optional, so an expected 0 means set to no modifiers. That differs
        // from nullopt, which leaves the default menu modifier in force.
        quint64 mask;
    } cases[] = {
        {HotkeyCombo::defaultCombo(), QStringLiteral("\t"), EventModifierFlag::option},
        {{96, shift | command},
         QString(QChar(0xF708)),
         EventModifierFlag::shift | EventModifierFlag::command},
        // Outside the key table: no key equivalent and no modifiers.
        {{50, command | option}, QString(), 0},
    };
    for (const auto &c : cases) {
        // A fresh menu for each case keeps an earlier combo from hiding a missing update, and lets
        // the spy count one signal.
        MenuBarMenu menu(info);
        QSignalSpy spy(&menu, &MenuBarMenu::searchItemChanged);
        menu.applyHotkey(c.combo);
        EXPECT_EQ(spy.size(), 1);
        EXPECT_EQ(menu.searchItem().keyEquivalent, c.keyEquivalent);
        EXPECT_EQ(menu.searchItem().keyEquivalentModifierMask, c.mask);
        EXPECT_EQ(menu.searchItem().title, QStringLiteral("Search Tabs"));
    }
}

TEST(MenuBarMenu, ItemsRunTheirActionsAndDoNothingWithoutOne)
{
    MenuBarMenu menu(info);
    // No handler is assigned yet, so each of the three actions must return quietly.
    for (MenuBarAction action :
         {MenuBarAction::search, MenuBarAction::preferences, MenuBarAction::quit})
        menu.trigger(action);

    QStringList calls;
    menu.onSearch = [&] { calls << QStringLiteral("search"); };
    menu.onPreferences = [&] { calls << QStringLiteral("preferences"); };
    menu.onQuit = [&] { calls << QStringLiteral("quit"); };
    menu.trigger(MenuBarAction::quit);
    // Takes the direct entry point instead of trigger, and must reach the same onSearch handler
    // exactly once.
    menu.handleSearch();
    menu.trigger(MenuBarAction::preferences);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("quit"), QStringLiteral("search"),
                                  QStringLiteral("preferences")}));
}

} // namespace
} // namespace pelorin
