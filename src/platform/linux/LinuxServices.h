#pragma once

#include "core/browsers/AppleScriptRunner.h"
#include "core/browsers/ChromeHistoryStore.h"
#include "core/browsers/TabAggregator.h"
#include "core/browsers/TabProviderFactory.h"
#include "core/browsers/TabSession.h"
#include "core/host/FolderChooser.h"
#include "platform/linux/bridge/BridgeTabActivator.h"
#include "platform/linux/bridge/BridgeTabCloser.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "platform/linux/desktop/LinuxFileManager.h"
#include "platform/linux/desktop/LinuxLoginItems.h"
#include "platform/linux/desktop/LinuxUserDefaults.h"
#include "platform/linux/desktop/LinuxWorkspace.h"

#include <memory>

namespace pelorin {

class BrowserDataAccess;
class FaviconService;
class FirefoxFaviconStore;

// The long-lived services of one process on Linux, owned in dependency order and torn down in
// reverse: the host services, the bridge's tab activator and closer, the script host and the one
// script runner, the aggregator with the standard providers and the tab session over it, then, made
// on first use, the settings, the data access and the favicon service, which forgets its answers
// whenever a grant changes. Each waits in its destructor for the work it started, so nothing runs
// once it is gone. Both programs build one and hand references down. Main thread only, except
// where a service says otherwise.
class LinuxServices {
public:
    struct Options {
        // pelorin-ctl reads the settings and never changes or repairs them.
        LinuxUserDefaults::Access settings = LinuxUserDefaults::Access::readWrite;
        // Asks the user for a data folder; none: no folder is ever chosen.
        FolderChooser *folderChooser = nullptr;
    };

    explicit LinuxServices(Options options);
    ~LinuxServices();
    LinuxServices(const LinuxServices &) = delete;
    LinuxServices &operator=(const LinuxServices &) = delete;

    LinuxFileManager &fileManager() { return fileManager_; }
    LinuxWorkspace &workspace() { return workspace_; }
    BookmarkService &bookmarks() { return bookmarks_; }
    LinuxLoginItems &loginItems() { return loginItems_; }
    ChromeHistoryStore &chromeHistory() { return chromeHistory_; }
    AppleScriptRunner &scriptRunner() { return runner_; }
    BridgeTabActivator &tabActivator() { return tabActivator_; }
    BridgeTabCloser &tabCloser() { return tabCloser_; }
    const TabProviderFactory &providers() const { return providers_; }
    TabAggregator &aggregator() { return aggregator_; }
    TabSession &tabSession() { return tabSession_; }

    // Made on first use, once.
    LinuxUserDefaults &userDefaults();
    BrowserDataAccess &dataAccess();
    FaviconService &faviconService();

private:
    Options options_;
    LinuxFileManager fileManager_;
    LinuxWorkspace workspace_;
    BookmarkService bookmarks_;
    LinuxLoginItems loginItems_;
    ChromeHistoryStore chromeHistory_;
    BridgeTabActivator tabActivator_;
    BridgeTabCloser tabCloser_;
    AppleScriptRunner runner_;
    TabProviderFactory providers_;
    TabAggregator aggregator_;
    TabSession tabSession_;
    std::unique_ptr<FolderChooser> noFolderChooser_;
    std::unique_ptr<LinuxUserDefaults> userDefaults_;
    std::unique_ptr<BrowserDataAccess> dataAccess_;
    std::shared_ptr<FirefoxFaviconStore> firefoxFavicons_;
    std::unique_ptr<FaviconService> faviconService_;
};

} // namespace pelorin
