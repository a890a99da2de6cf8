#pragma once

#include "core/hotkey/HotkeyCombo.h"
#include "core/search/TabOrder.h"

#include <QObject>

namespace pelorin {

class LoginItems;
class UserDefaults;

// The user's settings. Every assignment, even of the current value, notifies observers and is
// applied at once: the hotkey and the tab order are written to the defaults, the switch goes to
// the login items. Main thread only.
class SettingsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(pelorin::HotkeyCombo hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(
        bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
public:
    static inline const QString hotkeyKey = QStringLiteral("hotkey.combo.v1");
    // "asListed" or "mostRecentFirst"; anything else reads as the first.
    static inline const QString tabOrderKey = QStringLiteral("search.tabOrder.v1");

    // Reads the values; writes nothing.
    SettingsStore(UserDefaults &defaults, LoginItems &loginItems, QObject *parent = nullptr);

    HotkeyCombo hotkey() const { return hotkey_; }
    void setHotkey(const HotkeyCombo &combo);

    bool launchAtLogin() const { return launchAtLogin_; }
    // A refused change is dropped: the switch keeps what the user chose until the next launch.
    void setLaunchAtLogin(bool enabled);

    TabOrder tabOrder() const { return tabOrder_; }
    void setTabOrder(TabOrder order);

signals:
    void hotkeyChanged(const pelorin::HotkeyCombo &combo);
    void launchAtLoginChanged(bool enabled);
    void tabOrderChanged(pelorin::TabOrder order);

private:
    void persistHotkey();
    void applyLaunchAtLogin();

    UserDefaults &defaults_;
    LoginItems &loginItems_;
    HotkeyCombo hotkey_;
    bool launchAtLogin_ = false;
    TabOrder tabOrder_ = TabOrder::asListed;
};

} // namespace pelorin
