#pragma once

#include "core/settings/MenuBarMenu.h"

#include <QMenu>
#include <vector>

namespace pelorin {

// The status menu as a QMenu, drawn from a MenuBarMenu. Key equivalents are shown beside the
// item text only: none becomes a shortcut, so the global hotkey never turns into an application
// shortcut as well.
class TrayMenu final : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(MenuBarMenu &model, QWidget *parent = nullptr);

    // One action per row, separators included, in menu order.
    const std::vector<QAction *> &rowActions() const { return rowActions_; }
    QAction *searchAction() const { return rowActions_[MenuBarMenu::searchRowIndex]; }

    // "Alt+Tab" for Option-Tab; empty when the row has no key equivalent.
    static QString keyEquivalentText(const MenuBarRow &row);

private:
    static QString actionText(const MenuBarRow &row);

    MenuBarMenu &model_;
    std::vector<QAction *> rowActions_;
};

} // namespace pelorin
