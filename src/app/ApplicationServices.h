#pragma once

#include "core/PlatformDefaults.h"
#include "core/host/DisplayServer.h"
#include "core/hotkey/GlobalHotkey.h"
#include "core/settings/SettingsStore.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/bridge/LinuxBrowserConnections.h"
#include "platform/linux/process/IdleHeapTrim.h"
#include "platform/linux/process/QuitSignals.h"
#include "platform/linux/process/SingleInstance.h"
#include "ui/settings/DialogFolderChooser.h"

#include <memory>

namespace pelorin {

// Every long-lived service of the application, owned in dependency order and torn down in
// reverse: the folder chooser, the process's services (settings, browsers, tabs, favicons), the
// browser connections, the settings, the display server's services (X11 or the Wayland
// compositor the toolkit talks to), the hotkey over them, the one-copy rule, the quit signals and
// the heap trim. Main builds one after the toolkit and hands it to the application; nothing else
// makes services. Main thread only.
class ApplicationServices {
public:
    struct Options {
        // Asks the user for a data folder; none: the desktop's folder dialog.
        FolderChooser *folderChooser = nullptr;
        // Where the one-copy socket lives; empty: the user's runtime folder.
        QString instanceFolder;
        // The display server's services; none: those of the display the toolkit talks to.
        std::unique_ptr<DisplayServer> displayServer{};
    };

    ApplicationServices()
        : ApplicationServices(Options{})
    {
    }
    // Takes the services `options` hands over.
    explicit ApplicationServices(Options options);
    ApplicationServices(const ApplicationServices &) = delete;
    ApplicationServices &operator=(const ApplicationServices &) = delete;

    LinuxServices &platform() { return platform_; }
    LinuxBrowserConnections &browserConnections() { return browserConnections_; }
    SettingsStore &settings() { return settings_; }
    DisplayServer &displayServer() { return *displayServer_; }
    GlobalHotkey &hotkey() { return hotkey_; }
    WindowActivation &windowActivation() { return displayServer_->windowActivation(); }
    SingleInstance &instance() { return instance_; }
    QuitSignals &quitSignals() { return quitSignals_; }
    IdleHeapTrim &heapTrim() { return heapTrim_; }
    const PlatformDefaults &defaults() const { return defaults_; }

private:
    const PlatformDefaults &defaults_;
    DialogFolderChooser dialogFolderChooser_;
    LinuxServices platform_;
    LinuxBrowserConnections browserConnections_;
    SettingsStore settings_;
    std::unique_ptr<DisplayServer> displayServer_;
    GlobalHotkey hotkey_;
    SingleInstance instance_;
    QuitSignals quitSignals_;
    IdleHeapTrim heapTrim_;
};

} // namespace pelorin
