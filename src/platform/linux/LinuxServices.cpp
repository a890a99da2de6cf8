#include "platform/linux/LinuxServices.h"

#include "core/browsers/ChromeProfileRegistry.h"
#include "core/browsers/ChromiumFaviconStore.h"
#include "core/browsers/FaviconService.h"
#include "core/browsers/FirefoxFaviconStore.h"
#include "core/permissions/BrowserDataAccess.h"
#include "platform/linux/bridge/BridgeApplicationResolver.h"
#include "platform/linux/desktop/LinuxPrivateCopyFolder.h"
#include "script/ScriptEngine.h"

namespace pelorin {

namespace {

// For programs that never ask the user for a folder.
class NoFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const FolderChooserRequest &) override
    {
        return std::nullopt;
    }
};

QString chromeDataDirectory(const FileManager &files)
{
    return BrowserKind(BrowserKind::chrome).dataDirectory(files.configDirectory()).value();
}

} // namespace

LinuxServices::LinuxServices(Options options)
    : options_(options)
    , chromeHistory_(fileManager_, chromeDataDirectory(fileManager_))
    , runner_(
          std::make_shared<ScriptEngine>(std::make_shared<BridgeApplicationResolver>(workspace_)))
    , providers_(
          runner_,
          [history = &chromeHistory_](const QList<ChromeProfileRegistry::WindowURLs> &windows) {
              return ChromeProfileRegistry::windowProfileMap(windows, *history);
          },
          &tabActivator_, &tabCloser_)
    , aggregator_(workspace_, providers_.defaultProviders())
    , tabSession_(aggregator_)
{
}

// The members go in reverse order; each waits for its own work first. A favicon copy under way
// is abandoned rather than waited for.
LinuxServices::~LinuxServices()
{
    if (firefoxFavicons_)
        firefoxFavicons_->cancel();
}

LinuxUserDefaults &LinuxServices::userDefaults()
{
    if (!userDefaults_)
        userDefaults_ = std::make_unique<LinuxUserDefaults>(options_.settings);
    return *userDefaults_;
}

BrowserDataAccess &LinuxServices::dataAccess()
{
    if (!dataAccess_) {
        FolderChooser *chooser = options_.folderChooser;
        if (!chooser) {
            noFolderChooser_ = std::make_unique<NoFolderChooser>();
            chooser = noFolderChooser_.get();
        }
        dataAccess_ =
            std::make_unique<BrowserDataAccess>(fileManager_, userDefaults(), bookmarks_, *chooser);
    }
    return *dataAccess_;
}

FaviconService &LinuxServices::faviconService()
{
    if (!faviconService_) {
        firefoxFavicons_ = std::make_shared<FirefoxFaviconStore>(
            fileManager_,
            std::make_unique<LinuxPrivateCopyFolder>(QStringLiteral("pelorin-firefox-favicons")));
        faviconService_ = std::make_unique<FaviconService>(
            dataAccess(), std::make_shared<ChromiumFaviconStore>(fileManager_), firefoxFavicons_);
        // A grant or revoke changes which folders a lookup may read: "no favicon" may no longer
        // hold, and a revoked folder's favicons must not be shown.
        QObject::connect(dataAccess_.get(), &BrowserDataAccess::accessChanged,
                         [service = faviconService_.get()] { service->invalidate(); });
    }
    return *faviconService_;
}

} // namespace pelorin
