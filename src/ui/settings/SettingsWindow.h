#pragma once

#include "ui/settings/SettingsView.h"

#include <QWidget>

namespace pelorin {

// The settings window: "Pelorin — Settings", a fixed 520 × 380, titled, closable and
// minimisable but not resizable. Closing only hides it, so every open shows the same window.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(SettingsStore &store, std::function<void(const HotkeyCombo &)> onHotkeyChange,
                   const HotkeyCombo &resetCombo, QWidget *parent = nullptr);

    SettingsView &view() const { return *view_; }

    // Shows the window (centred on its screen the first time, restored if minimised), raises
    // and activates it.
    void present();

private:
    SettingsView *view_ = nullptr;
    bool placed_ = false;
};

} // namespace pelorin
