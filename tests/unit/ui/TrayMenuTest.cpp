/*
 * Builds a TrayMenu from a MenuBarMenu model and checks its texts, shortcuts, icons and what its
 * items run. The model comes first and the menu follows it: a hotkey or callback set on the model
 * later takes effect in the menu that already exists. Rows are addressed by position with
 * separators counted, so 0 is the title, 2 the search, 4 the settings and 6 the quit item. The
 * fixture near the end records the callbacks while key presses go to the open menu or to a window
 * that was given the same keys.
 */
#include "ui/TrayMenu.h"

#include "core/settings/MenuBarMenu.h"
#include "ui/SymbolIcons.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The title row joins the short version and the commit hash, 1.4 and 9f2c1e0, into "Pelorin
// 1.4.9f2c1e0"; the 57 does not show.
const QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4")},
                       {QStringLiteral("CFBundleVersion"), QStringLiteral("57")},
                       {QStringLiteral("PelorinCommitHash"), QStringLiteral("9f2c1e0")}};

// Separators become "---", so one comparison covers the order of the rows and their grouping.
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
    // Qt's menus draw what follows the tab character in the shortcut column, without making it a
    // shortcut. The search row has no such part until a hotkey is applied.
    EXPECT_EQ(texts(menu),
              (QStringList{QStringLiteral("Pelorin 1.4.9f2c1e0"), QStringLiteral("---"),
                           QStringLiteral("Search Tabs"), QStringLiteral("---"),
                           QStringLiteral("Settings…\tCtrl+,"), QStringLiteral("---"),
                           QStringLiteral("Quit Pelorin\tCtrl+Q")}));
    EXPECT_FALSE(menu.rowActions()[0]->isEnabled());
    for (std::size_t row : {2u, 4u, 6u})
        EXPECT_TRUE(menu.rowActions()[row]->isEnabled()) << row;
}

TEST(TrayMenu, TheHotkeyIsShownButNeverBecomesAShortcut)
{
    // In the text command reads Super and control reads Ctrl, with Super before Shift. The last
    // combo adds no key text, so the row keeps its bare name.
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
        // Applied after the menu was built, so the text must follow the model's change.
        model.applyHotkey(c.combo);
        EXPECT_EQ(menu.searchAction()->text(), QString::fromUtf8(c.text));
        // A shortcut on the action would make the application react to the key itself, in addition
        // to showing it.
        for (const QAction *action : menu.actions())
            EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();
    }
}

TEST(TrayMenu, TriggeringAnItemRunsItsActionAndTheTitleRunsNothing)
{
    MenuBarMenu model(info);
    TrayMenu menu(model);
    // No callback is set yet: triggering a row must get by without one.
    for (QAction *action : menu.rowActions())
        action->trigger();

    QStringList calls;
    model.onSearch = [&] { calls << QStringLiteral("search"); };
    model.onPreferences = [&] { calls << QStringLiteral("preferences"); };
    model.onQuit = [&] { calls << QStringLiteral("quit"); };
    // All seven actions are triggered, title and separators included, yet three calls are
    // expected, in row order.
    for (QAction *action : menu.rowActions())
        action->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("search"), QStringLiteral("preferences"),
                                  QStringLiteral("quit")}));
}

TEST(TrayMenu, IconsComeFromTheSymbolTable)
{
    const struct {
        const char *symbol;
        const char *themeName;
    } table[] = {
        {"magnifyingglass", "edit-find"},
        {"gearshape", "preferences-system"},
        {"xmark.circle", "application-exit"},
        {"no.such.symbol", ""},
    };
    // A symbol outside the table gives an empty theme name, and its icon is null instead of a
    // substitute.
    for (const auto &entry : table)
        EXPECT_EQ(SymbolIcons::themeIconName(QString::fromUtf8(entry.symbol)),
                  QString::fromUtf8(entry.themeName))
            << entry.symbol;
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());

    // Every item's symbol is bundled, for desktops whose theme lacks it.
    MenuBarMenu model(info);
    TrayMenu menu(model);
    EXPECT_TRUE(menu.rowActions()[0]->icon().isNull());
    for (std::size_t row : {2u, 4u, 6u}) {
        // The drawing is checked apart from the icon, since an icon alone could also have come
        // from the desktop's theme.
        EXPECT_TRUE(SymbolIcons::hasDrawing(model.rows()[row].symbolName)) << row;
        EXPECT_FALSE(menu.rowActions()[row]->icon().isNull()) << row;
    }
}

// The colours of the nearly opaque pixels.
QList<QColor> inkColors(const QImage &image)
{
    QList<QColor> colors;
    // One known format with straight alpha, so a pixel's colour is not darkened by its
    // transparency.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            // Alpha runs to 255. The fainter pixels of an antialiased edge are left out, as their
            // colour is too coarsely rounded to compare.
            if (pixel.alpha() > 200)
                colors.append(pixel);
        }
    }
    return colors;
}

// Within the rounding of an antialiased edge.
bool near(const QColor &a, const QColor &b)
{
    // Each channel may differ by 2: for (28, 28, 30) the colour (30, 26, 31) passes and (31, 28,
    // 30) does not. Alpha is not compared.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

bool allNear(const QList<QColor> &colors, const QColor &expected)
{
    // std::all_of is true for an empty range, so without the first check a blank icon would pass.
    return !colors.isEmpty() && std::all_of(colors.begin(), colors.end(),
                                            [&](const QColor &c) { return near(c, expected); });
}

// False for an empty list, so a negative check with it proves something only beside a positive one
// on the same pixels.
bool anyNear(const QList<QColor> &colors, const QColor &expected)
{
    return std::any_of(colors.begin(), colors.end(),
                       [&](const QColor &c) { return near(c, expected); });
}

// Neither text colour is within near() of black or white, so a symbol left black, or drawn in the
// highlighted text's white, is told apart from one in the text colour.
QPalette menuPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(40, 40, 44) : QColor(246, 246, 248);
    const QColor text = dark ? QColor(236, 236, 240) : QColor(28, 28, 30);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, window);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Set after the loops: setColor() without a group sets the role in all groups and would
    // overwrite this grey.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    return palette;
}

TEST(TrayMenu, BundledSymbolsAreDrawnInTheMenusTextColours)
{
    MenuBarMenu model(info);
    TrayMenu menu(model);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = menuPalette(dark);
        // The same menu gets both palettes in turn, so its symbols have to be recoloured after
        // they were first made. The icons are therefore fetched again below.
        menu.setPalette(palette);
        for (std::size_t row : {2u, 4u, 6u}) {
            SCOPED_TRACE(row);
            const QIcon icon = menu.rowActions()[row]->icon();
            const struct {
                QIcon::Mode mode;
                QColor color;
            } looks[] = {
                {QIcon::Normal, palette.color(QPalette::Text)},
                {QIcon::Active, palette.color(QPalette::HighlightedText)},
                {QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::Text)},
            };
            for (const auto &look : looks) {
                EXPECT_TRUE(allNear(inkColors(icon.pixmap(16, look.mode).toImage()), look.color))
                    << look.mode;
            }
        }
        // As the menu shows it: the quit row's symbol stands out from the menu's background
        // as its text does.
        const QImage shown = menu.grab().toImage();
        const QRect quitRow = menu.actionGeometry(menu.rowActions()[6]);
        // The left end of the row, 8 pixels wider than it is high: a row 24 pixels high gives an
        // area of 32 by 24.
        const QRect symbolArea(quitRow.left(), quitRow.top(), quitRow.height() + 8,
                               quitRow.height());
        const QList<QColor> ink = inkColors(shown.copy(symbolArea));
        // The grabbed image also holds the menu's opaque background, so here some of the pixels
        // must match, not all. That black is absent then shows the symbol was recoloured.
        EXPECT_TRUE(anyNear(ink, palette.color(QPalette::Text)));
        EXPECT_FALSE(anyNear(ink, Qt::black));
    }
}

TEST(TrayMenu, AThemeThatHasTheSymbolsNameWins)
{
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString folder = themes.filePath(QStringLiteral("plain/16x16/actions"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(themes.filePath(QStringLiteral("plain/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The smallest theme Qt will read: the folder listed here must be the one created above. It
    // holds a single icon, the quit item's.
    index.write("[Icon Theme]\nName=plain\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + QStringLiteral("/application-exit.png")));

    // Theme settings belong to the whole process and are put back at the end for the tests that
    // follow. The ASSERT checks all come before the change, so none of them can return with it
    // still in place.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("plain"));
    {
        // In a block of their own, so the menu is gone before the old theme returns.
        MenuBarMenu model(info);
        TrayMenu menu(model);
        // An icon taken from a theme carries its name; one made from a drawing has none, which is
        // how the two are told apart.
        EXPECT_EQ(menu.rowActions()[6]->icon().name(), QStringLiteral("application-exit"));
        // The others are not in that theme: their own drawings.
        EXPECT_TRUE(menu.rowActions()[4]->icon().name().isEmpty());
        EXPECT_FALSE(menu.rowActions()[4]->icon().isNull());
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

// The menu open on screen, its three actions counted.
class TrayMenuKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.onSearch = [this] { calls << QStringLiteral("search"); };
        model.onPreferences = [this] { calls << QStringLiteral("preferences"); };
        model.onQuit = [this] { calls << QStringLiteral("quit"); };
    }

    void openMenu()
    {
        // popup() returns at once, where exec() would block until the menu closes and leave no
        // chance to send keys.
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    // Declared before the menu that is built from it, and so destroyed after it.
    MenuBarMenu model{info};
    TrayMenu menu{model};
    QStringList calls;
};

TEST_F(TrayMenuKeys, TheShownKeysWorkWhileTheMenuIsOpen)
{
    // A null call means that nothing may run. The modifiers must match exactly: Ctrl+Q quits,
    // Ctrl+Shift+Q and Alt+Q do not.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *call;
    } table[] = {
        {Qt::Key_Comma, Qt::ControlModifier, "preferences"},
        {Qt::Key_Q, Qt::ControlModifier, "quit"},
        {Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
        {Qt::Key_Q, Qt::AltModifier, nullptr},
        // The search item shows the global hotkey, which is the desktop's to deliver.
        {Qt::Key_Space, Qt::ControlModifier, nullptr},
    };
    // Puts Ctrl+Space in the search row's text, so the last entry presses a key the menu really
    // shows.
    model.applyHotkey({49, CarbonModifier::control});
    for (const auto &entry : table) {
        calls.clear();
        openMenu();
        QTest::keyClick(&menu, entry.key, entry.modifiers);
        const QStringList expected =
            entry.call ? QStringList{QString::fromUtf8(entry.call)} : QStringList{};
        EXPECT_EQ(calls, expected)
            << QKeySequence(entry.key | entry.modifiers).toString().toStdString();
        // The menu closes for the item it ran, as after a click.
        if (entry.call) {
            EXPECT_FALSE(menu.isVisible());
        }
        // Where the key ran nothing the menu is still open; each entry starts from a closed one.
        menu.hide();
    }
}

TEST_F(TrayMenuKeys, TheSameKeysWorkInTheWindowsGivenThem)
{
    QWidget window;
    // The menu itself is never opened in this test, so the calls can only come through the window.
    menu.addKeyEquivalents(window);
    window.show();
    window.activateWindow();
    // Qt matches a window's shortcuts only while that window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Sent to the QWindow, not the widget, so the key takes the way of a real one through Qt's
    // shortcut handling.
    QTest::keyClick(window.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("preferences"), QStringLiteral("quit")}));
}

} // namespace
} // namespace pelorin
