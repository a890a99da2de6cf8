/*
 * Checks the tray menu built from a MenuBarMenu: the text and state of its rows, the hotkey shown
 * beside the search row, the callbacks its actions run and the icons they carry. In each test a
 * model is made from fixed version details and a TrayMenu is built on it. Later changes go to the
 * model, such as a hotkey or a callback, and the effect is read from the menu's actions. The model
 * is declared before the menu, so it outlives it.
 */
#include "ui/TrayMenu.h"

#include "core/settings/MenuBarMenu.h"
#include "ui/SymbolIcons.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The title row joins the short version and the commit hash to "1.4.9f2c1e0"; the value 57 isn't
// part of it.
const QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4")},
                       {QStringLiteral("CFBundleVersion"), QStringLiteral("57")},
                       {QStringLiteral("PelorinCommitHash"), QStringLiteral("9f2c1e0")}};

// Separators have no text of their own, so they are written as "---"; this way one comparison
// covers their positions as well.
QStringList texts(const TrayMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return result;
}

TEST(TrayMenu, ShowsTheRowsWithTheirKeyEquivalentsBesideTheText)
{
    MenuBarMenu model(info);
    TrayMenu menu(model);
    // Qt shows what follows a tab character in the menu's shortcut column. "Search Tabs" has none
    // yet, as no hotkey was applied to the model.
    EXPECT_EQ(texts(menu),
              (QStringList{QStringLiteral("Pelorin 1.4.9f2c1e0"), QStringLiteral("---"),
                           QStringLiteral("Search Tabs"), QStringLiteral("---"),
                           QStringLiteral("Settings…\tCtrl+,"), QStringLiteral("---"),
                           QStringLiteral("Quit Pelorin\tCtrl+Q")}));
    EXPECT_FALSE(menu.rowActions()[0]->isEnabled());
    // rowActions() counts separators too: row 0 is the title, rows 1, 3 and 5 are separators, and
    // the items are 2, 4 and 6.
    for (std::size_t row : {2u, 4u, 6u})
        EXPECT_TRUE(menu.rowActions()[row]->isEnabled()) << row;
}

TEST(TrayMenu, TheHotkeyIsShownButNeverBecomesAShortcut)
{
    // The modifiers come out in a fixed order whatever order they are combined in: shift with
    // command reads "Super+Shift". In the last case no text can be given for the key, so the row
    // stays bare instead of showing half a combination.
    const struct {
        HotkeyCombo combo;
        const char *text;
    } cases[] = {
        {HotkeyCombo::defaultCombo(), "Search Tabs\tAlt+Tab"},
        {{96, CarbonModifier::shift | CarbonModifier::command}, "Search Tabs\tSuper+Shift+F5"},
        {{49, CarbonModifier::control}, "Search Tabs\tCtrl+Space"},
        {{50, CarbonModifier::command}, "Search Tabs"},
    };
    for (const auto &c : cases) {
        MenuBarMenu model(info);
        TrayMenu menu(model);
        // Applied after the menu was built, so the row has to follow the model and not just its
        // first state.
        model.applyHotkey(c.combo);
        EXPECT_EQ(menu.searchAction()->text(), QString::fromUtf8(c.text));
        // The combination is text only. Set as a real QAction shortcut, it could also trigger the
        // action by itself.
        for (const QAction *action : menu.actions())
            EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();
    }
}

TEST(TrayMenu, TriggeringAnItemRunsItsActionAndTheTitleRunsNothing)
{
    MenuBarMenu model(info);
    TrayMenu menu(model);
    // A first round with no callbacks set: triggering must then do nothing, since calling an empty
    // std::function would throw.
    for (QAction *action : menu.rowActions())
        action->trigger();

    QStringList calls;
    model.onSearch = [&] { calls << QStringLiteral("search"); };
    model.onPreferences = [&] { calls << QStringLiteral("preferences"); };
    model.onQuit = [&] { calls << QStringLiteral("quit"); };
    for (QAction *action : menu.rowActions())
        action->trigger();
    // Seven actions are triggered but three entries appear, in row order; the title and the
    // separators add none.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("search"), QStringLiteral("preferences"),
                                  QStringLiteral("quit")}));
}

TEST(TrayMenu, IconsComeFromTheSymbolTable)
{
    EXPECT_EQ(SymbolIcons::themeIconName(QStringLiteral("magnifyingglass")),
              QStringLiteral("edit-find"));
    EXPECT_EQ(SymbolIcons::themeIconName(QStringLiteral("gearshape")),
              QStringLiteral("preferences-system"));
    EXPECT_EQ(SymbolIcons::themeIconName(QStringLiteral("xmark.circle")),
              QStringLiteral("application-exit"));
    // An unknown symbol gives an empty name and a null icon, so a row can be shown without a
    // picture.
    EXPECT_EQ(SymbolIcons::themeIconName(QStringLiteral("no.such.symbol")), QString());
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());

    MenuBarMenu model(info);
    TrayMenu menu(model);
    EXPECT_TRUE(menu.rowActions()[0]->icon().isNull());
    const QIcon search = menu.searchAction()->icon();
    // The theme's icon where the desktop has one, else the bundled drawing.
    if (QIcon::hasThemeIcon(QStringLiteral("edit-find"))) {
        EXPECT_EQ(search.name(), QStringLiteral("edit-find"));
    } else {
        EXPECT_FALSE(search.isNull());
        EXPECT_TRUE(SymbolIcons::hasDrawing(QStringLiteral("magnifyingglass")));
    }
}

} // namespace
} // namespace pelorin
