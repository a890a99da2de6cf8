#pragma once

#include "core/settings/MenuBarMenu.h"

#include <QKeyCombination>
#include <QMenu>
#include <optional>
#include <vector>

namespace pelorin {

// The status menu as a QMenu, drawn from a MenuBarMenu. Every key equivalent is shown beside the
// item text. Settings' and Quit's work while the menu is open, and in the windows given to
// addKeyEquivalents; the search item's is the global hotkey, shown only, so that it never
// becomes an application shortcut as well.
class TrayMenu final : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(MenuBarMenu &model, QWidget *parent = nullptr);

    // One action per row, separators included, in menu order.
    const std::vector<QAction *> &rowActions() const { return rowActions_; }
    QAction *searchAction() const { return rowActions_[MenuBarMenu::searchRowIndex]; }

    // Makes the key equivalents of the items other than search work while `window` is active:
    // Control+, opens the settings, Control+Q quits.
    void addKeyEquivalents(QWidget &window);

    // "Alt+Tab" for Option-Tab; empty when the row has no key equivalent.
    static QString keyEquivalentText(const MenuBarRow &row);
    // The key and modifiers of the row's key equivalent, when it has one.
    static std::optional<QKeyCombination> keyCombination(const MenuBarRow &row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static QString actionText(const MenuBarRow &row);
    // The rows whose key equivalents are this application's keys: all with an action but search.
    static bool ownsKeyEquivalent(const MenuBarRow &row);
    void drawIcons();

    MenuBarMenu &model_;
    std::vector<QAction *> rowActions_;
};

} // namespace pelorin
