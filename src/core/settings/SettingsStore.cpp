#include "core/settings/SettingsStore.h"

#include "core/PlatformDefaults.h"
#include "core/host/LoginItems.h"
#include "core/host/UserDefaults.h"

namespace pelorin {

namespace {

constexpr QLatin1StringView asListedValue{"asListed"};
constexpr QLatin1StringView mostRecentFirstValue{"mostRecentFirst"};

} // namespace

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
    if (defaults_.stringForKey(tabOrderKey).value_or(QString()) == mostRecentFirstValue)
        tabOrder_ = TabOrder::mostRecentFirst;
}

void SettingsStore::setTabOrder(TabOrder order)
{
    tabOrder_ = order;
    emit tabOrderChanged(tabOrder_);
    defaults_.setString(tabOrderKey, order == TabOrder::mostRecentFirst
                                         ? QString(mostRecentFirstValue)
                                         : QString(asListedValue));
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
