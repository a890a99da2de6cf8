#pragma once

#include "app/ApplicationServices.h"
#include "core/settings/MenuBarMenu.h"
#include "ui/settings/SettingsView.h"

#include <QObject>
#include <memory>

class QSystemTrayIcon;

namespace pelorin {

class SearchPanelController;
class SettingsWindow;
class TrayMenu;

// The application's behaviour over the services it is given: keeps to one running copy per
// user, puts the icon in the tray, registers the global hotkey, toggles the search panel on each
// press and opens the settings window. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(ApplicationServices &services, QObject *parent = nullptr);
    ~AppDelegate() override;

    // True when another copy runs: this copy should quit at once, having handed it `command`
    // or, when that failed, with handOverFailure() saying why.
    bool enforceSingleInstance(SingleInstance::Command command);
    // Why the running copy did not take the command; empty when it did, or none was handed.
    QString handOverFailure() const { return handOverFailure_; }
    // The start-up sequence: tray, hotkey, the first refresh; then `command` as if sent.
    void applicationDidFinishLaunching(SingleInstance::Command command);

    // Registers the combination (replacing the earlier one) and shows it in the menu.
    bool registerHotkey(const HotkeyCombo &combo);

    // Made on first use, once.
    SearchPanelController &panelController();
    // Opens the settings window on that page.
    void openSettings(SettingsView::Tab tab = SettingsView::generalTab);
    // Opens it where the browsers are connected: Permissions, its first section in view.
    void openConnectionSettings();
    SettingsWindow *settingsWindow() const { return settingsWindow_.get(); }

private:
    void setupMenuBar();
    void hotkeyPressed();
    void hotkeyStatusChanged(const HotkeyStatus &status);
    // In the log, and in Settings while it is open.
    void reportHotkeyStatus(const HotkeyStatus &status);
    void perform(SingleInstance::Command command, const QString &activationToken = {});
    // The panel where a tray icon shows that Pelorin runs; without one, the window already
    // open, else the settings.
    void comeForward();

    ApplicationServices &services_;
    std::unique_ptr<SearchPanelController> panelController_;
    std::unique_ptr<MenuBarMenu> menuBarMenu_;
    std::unique_ptr<TrayMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    HotkeyCombo registeredCombo_;
    QString handOverFailure_;
};

} // namespace pelorin
