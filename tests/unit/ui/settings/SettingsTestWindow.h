#pragma once

#include "core/host/LoginItems.h"
#include "core/settings/SettingsStore.h"
#include "support/FakeLoginItems.h"
#include "support/MemoryUserDefaults.h"
#include "ui/settings/SettingsWindow.h"

#include <QList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin::test {

// The settings window over a store in memory, shown and active offscreen, so that keys and
// clicks arrive as the window system delivers them. Every call of the hotkey callback is
// recorded together with what the store held at that moment.
class SettingsWindowTest : public ::testing::Test {
protected:
    static constexpr HotkeyCombo resetCombo{49, CarbonModifier::control | CarbonModifier::option};

    void openWindow()
    {
        store = std::make_unique<SettingsStore>(defaults, loginItems);
        window = std::make_unique<SettingsWindow>(
            *store,
            [this](const HotkeyCombo &combo) {
                events << QStringLiteral("hotkeyChange %1 (stored %2)")
                              .arg(combo.displayString(), store->hotkey().displayString());
            },
            resetCombo);
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    SettingsView &view() const { return window->view(); }

    // Declared first: the callbacks write to it until the window is gone.
    QStringList events;
    MemoryUserDefaults defaults;
    FakeLoginItems loginItems;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsWindow> window;
};

} // namespace pelorin::test
