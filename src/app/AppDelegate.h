#pragma once

#include "core/hotkey/GlobalHotkey.h"
#include "core/settings/MenuBarMenu.h"
#include "core/settings/SettingsStore.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/bridge/LinuxBrowserConnections.h"
#include "platform/linux/process/IdleHeapTrim.h"
#include "platform/linux/process/QuitSignals.h"
#include "platform/linux/process/SingleInstance.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11HotkeyService.h"
#include "platform/linux/x11/X11WindowActivation.h"
#include "ui/settings/DialogFolderChooser.h"
#include "ui/settings/SettingsView.h"

#include <QObject>
#include <memory>

class QSystemTrayIcon;

namespace pelorin {

class SearchPanelController;
class SettingsWindow;
class TrayMenu;

// The application: owns the long-lived services in dependency order, keeps to one running copy
// per user, puts the icon in the tray, registers the global hotkey and toggles the search panel
// on each press. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // True when another copy runs: it was handed `command` and this copy should quit at once.
    bool enforceSingleInstance(SingleInstance::Command command);
    // The start-up sequence: tray, hotkey, the first refresh; then `command` as if sent.
    void applicationDidFinishLaunching(SingleInstance::Command command);

    // Registers the combination (replacing the earlier one) and shows it in the menu.
    bool registerHotkey(const HotkeyCombo &combo);

    // Made on first use, once.
    SearchPanelController &panelController();

private:
    void setupMenuBar();
    void hotkeyPressed();
    void perform(SingleInstance::Command command);
    void openSettings(SettingsView::Tab tab = SettingsView::generalTab);

    DialogFolderChooser folderChooser_;
    LinuxServices services_;
    LinuxBrowserConnections browserConnections_;
    SettingsStore settings_;
    X11Connection x11_;
    X11HotkeyService hotkeyService_;
    GlobalHotkey hotkey_;
    X11WindowActivation windowActivation_;
    SingleInstance instance_;
    QuitSignals quitSignals_;
    IdleHeapTrim heapTrim_;
    std::unique_ptr<SearchPanelController> panelController_;
    std::unique_ptr<MenuBarMenu> menuBarMenu_;
    std::unique_ptr<TrayMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
};

} // namespace pelorin
