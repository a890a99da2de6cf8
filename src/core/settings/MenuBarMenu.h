#pragma once

#include "core/hotkey/HotkeyCombo.h"
#include "core/settings/AppVersion.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace pelorin {

enum class MenuBarAction { search, preferences, quit };

// One row of the status menu. A view draws the rows in order and sends an item's action back
// through MenuBarMenu::trigger.
struct MenuBarRow {
    bool isSeparator = false;
    QString title;
    // A menu key equivalent character (HotkeyCombo::menuKeyEquivalent), possibly empty.
    QString keyEquivalent;
    // Event modifier flags; nothing means the platform's default menu modifier.
    std::optional<quint64> keyEquivalentModifierMask;
    // A system symbol name ("magnifyingglass"); empty for none.
    QString symbolName;
    bool enabled = false;
    std::optional<MenuBarAction> action;
};

// The status item's menu: a disabled version title, "Search Tabs", "Settings…" and
// "Quit Pelorin". It knows nothing of the rest of the program: each item runs an action the owner
// sets, and the search item shows the global hotkey as its key equivalent (display only).
class MenuBarMenu final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t searchRowIndex = 2;

    explicit MenuBarMenu(const QVariantMap &info = AppVersion::infoDictionary(),
                         QObject *parent = nullptr);

    const std::vector<MenuBarRow> &rows() const { return rows_; }
    const MenuBarRow &searchItem() const { return rows_[searchRowIndex]; }

    std::function<void()> onSearch;
    std::function<void()> onPreferences;
    std::function<void()> onQuit;

    void applyHotkey(const HotkeyCombo &combo);

    void handleSearch() { run(onSearch); }
    void handlePreferences() { run(onPreferences); }
    void handleQuit() { run(onQuit); }
    void trigger(MenuBarAction action);

signals:
    void searchItemChanged();

private:
    static void run(const std::function<void()> &action);

    std::vector<MenuBarRow> rows_;
};

} // namespace pelorin
