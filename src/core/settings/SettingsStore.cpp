#include "core/settings/SettingsStore.h"

#include "core/PlatformDefaults.h"
#include "core/host/LoginItems.h"
#include "core/host/UserDefaults.h"

namespace pelorin {

SettingsStore::SettingsStore(UserDefaults &defaults, LoginItems &loginItems, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , loginItems_(loginItems)
{
    // An unreadable stored value stays in place until the next assignment overwrites it.
    const std::optional<QByteArray> stored = defaults_.dataForKey(hotkeyKey);
    hotkey_ = (stored ? HotkeyCombo::fromJson(*stored) : std::nullopt)
                  .value_or(PlatformDefaults::current().hotkey);
    launchAtLogin_ = loginItems_.status() == LoginItemStatus::enabled;
}

void SettingsStore::setHotkey(const HotkeyCombo &combo)
{
    hotkey_ = combo;
    emit hotkeyChanged(hotkey_);
    persistHotkey();
}

void SettingsStore::setLaunchAtLogin(bool enabled)
{
    launchAtLogin_ = enabled;
    emit launchAtLoginChanged(launchAtLogin_);
    applyLaunchAtLogin();
}

void SettingsStore::persistHotkey()
{
    defaults_.setData(hotkeyKey, hotkey_.toJson());
}

void SettingsStore::applyLaunchAtLogin()
{
    // The result is dropped on purpose: the switch shows the user's choice, and the next launch
    // reads the real state back.
    if (launchAtLogin_)
        (void)loginItems_.registerApplication();
    else
        (void)loginItems_.unregisterApplication();
}

} // namespace pelorin
