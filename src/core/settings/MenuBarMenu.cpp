#include "core/settings/MenuBarMenu.h"

namespace pelorin {

namespace {

MenuBarRow separator()
{
    MenuBarRow row;
    row.isSeparator = true;
    return row;
}

MenuBarRow title(QString text)
{
    MenuBarRow row;
    row.title = std::move(text);
    return row;
}

// An enabled item whose key equivalent takes the default menu modifier.
MenuBarRow item(QString text, QString keyEquivalent, QString symbolName, MenuBarAction action)
{
    MenuBarRow row;
    row.title = std::move(text);
    row.keyEquivalent = std::move(keyEquivalent);
    row.symbolName = std::move(symbolName);
    row.enabled = true;
    row.action = action;
    return row;
}

} // namespace

MenuBarMenu::MenuBarMenu(const QVariantMap &info, QObject *parent)
    : QObject(parent)
{
    rows_ = {
        title(QStringLiteral("Pelorin ") + AppVersion::shortVersion(info)),
        separator(),
        item(QStringLiteral("Search Tabs"), {}, QStringLiteral("magnifyingglass"),
             MenuBarAction::search),
        separator(),
        item(QStringLiteral("Settings\u2026"), QStringLiteral(","), QStringLiteral("gearshape"),
             MenuBarAction::preferences),
        separator(),
        item(QStringLiteral("Quit Pelorin"), QStringLiteral("q"), QStringLiteral("xmark.circle"),
             MenuBarAction::quit),
    };
}

void MenuBarMenu::applyHotkey(const HotkeyCombo &combo)
{
    MenuBarRow &row = rows_[searchRowIndex];
    row.keyEquivalent = combo.menuKeyEquivalent();
    row.keyEquivalentModifierMask = row.keyEquivalent.isEmpty() ? 0 : combo.menuModifierMask();
    emit searchItemChanged();
}

void MenuBarMenu::trigger(MenuBarAction action)
{
    switch (action) {
    case MenuBarAction::search:
        return handleSearch();
    case MenuBarAction::preferences:
        return handlePreferences();
    case MenuBarAction::quit:
        return handleQuit();
    }
}

void MenuBarMenu::run(const std::function<void()> &action)
{
    if (action)
        action();
}

} // namespace pelorin
