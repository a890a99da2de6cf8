#include "ui/settings/SettingsWindow.h"

#include <QScreen>
#include <QVBoxLayout>

namespace pelorin {

SettingsWindow::SettingsWindow(SettingsStore &store,
                               std::function<void(const HotkeyCombo &)> onHotkeyChange,
                               const HotkeyCombo &resetCombo, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Pelorin — Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SettingsView(store, std::move(onHotkeyChange), resetCombo, this);
    layout->addWidget(view_);
    setFixedSize(SettingsView::viewWidth, SettingsView::viewHeight);
}

void SettingsWindow::present()
{
    if (!placed_) {
        if (const QScreen *screen = this->screen()) {
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        placed_ = true;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

} // namespace pelorin
