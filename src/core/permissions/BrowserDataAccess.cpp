#include "core/permissions/BrowserDataAccess.h"

#include "core/Log.h"
#include "core/browsers/BrowserPresence.h"
#include "core/host/Bookmarks.h"
#include "core/host/FileManager.h"
#include "core/host/FolderChooser.h"
#include "core/host/UserDefaults.h"

namespace pelorin {

BrowserDataAccess::BrowserDataAccess(const FileManager &files, UserDefaults &defaults,
                                     Bookmarks &bookmarks, FolderChooser &folderChooser,
                                     QObject *parent)
    : QObject(parent)
    , files_(files)
    , defaults_(defaults)
    , bookmarks_(bookmarks)
    , folderChooser_(folderChooser)
{
    loadAll();
    publishGrants();
}

std::optional<QString> BrowserDataAccess::dataDirectory(BrowserKind browser) const
{
    return BrowserPresence::dataFolder(browser, files_);
}

bool BrowserDataAccess::readDataFolder(BrowserKind browser,
                                       const std::function<void(const QString &folder)> &read)
{
    return withAccess(browser,
                      [&](const QString &folder) {
                          read(folder);
                          return true;
                      })
        .has_value();
}

void BrowserDataAccess::publishGrants()
{
    publishedGrants_.store(std::make_shared<const GrantedFolders>(resolvedURLs_));
}

QString BrowserDataAccess::defaultsKey(BrowserKind browser)
{
    return QStringLiteral("browser.dataAccess.bookmark.v1.") + browser.rawValue();
}

AccessKind BrowserDataAccess::accessKind(BrowserKind browser) const
{
    if (grantedBrowsers_.contains(browser))
        return AccessKind::bookmark;
    const std::optional<QString> directory = dataDirectory(browser);
    return directory && files_.isReadableFile(*directory) ? AccessKind::direct : AccessKind::none;
}

void BrowserDataAccess::loadAll()
{
    for (BrowserKind browser : BrowserKind::allCases()) {
        if (!dataDirectory(browser))
            continue;
        const std::optional<QByteArray> data = defaults_.dataForKey(defaultsKey(browser));
        if (!data)
            continue;
        bookmarkData_.insert(browser, *data);
        if (resolveLocked(browser, *data)) {
            grantedBrowsers_.insert(browser);
        } else {
            defaults_.removeObjectForKey(defaultsKey(browser));
            bookmarkData_.remove(browser);
        }
    }
}

std::optional<QString> BrowserDataAccess::resolveLocked(BrowserKind browser, const QByteArray &data)
{
    const BookmarkResolution resolution = bookmarks_.resolveBookmark(data);
    if (!resolution.location) {
        LOG_ERROR(Log::app(), QStringLiteral("bookmark resolve FAIL for %1: %2")
                                  .arg(browser.rawValue(), resolution.error));
        return std::nullopt;
    }
    if (resolution.isStale) {
        const BookmarkCreation fresh = bookmarks_.createBookmark(*resolution.location);
        if (!fresh.data) {
            LOG_ERROR(
                Log::app(),
                QStringLiteral("bookmark stale and refresh failed for %1").arg(browser.rawValue()));
            return std::nullopt;
        }
        bookmarkData_.insert(browser, *fresh.data);
        defaults_.setData(defaultsKey(browser), *fresh.data);
        LOG_DEFAULT(Log::app(),
                    QStringLiteral("bookmark refreshed (stale) for %1").arg(browser.rawValue()));
    }
    resolvedURLs_.insert(browser, *resolution.location);
    publishGrants();
    return resolution.location;
}

std::optional<QString> BrowserDataAccess::resolveURL(BrowserKind browser)
{
    if (const auto found = resolvedURLs_.constFind(browser); found != resolvedURLs_.cend())
        return *found;
    if (const auto data = bookmarkData_.constFind(browser); data != bookmarkData_.cend())
        return resolveLocked(browser, *data);
    return std::nullopt;
}

void BrowserDataAccess::requestAccess(BrowserKind browser)
{
    const std::optional<QString> directory = dataDirectory(browser);
    if (!directory) {
        LOG_ERROR(
            Log::app(),
            QStringLiteral("requestAccess: %1 has no dataDirectoryURL").arg(browser.rawValue()));
        return;
    }
    FolderChooserRequest request;
    request.message = QStringLiteral("Grant read access to ") + browser.displayName() +
                      QStringLiteral("'s data folder so Pelorin can show favicons next to your "
                                     "tabs.");
    request.prompt = QStringLiteral("Grant Access");
    request.directory = *directory;
    const std::optional<QString> chosen = folderChooser_.chooseFolder(request);
    if (!chosen || chosen->isEmpty()) {
        LOG_DEFAULT(Log::app(),
                    QStringLiteral("requestAccess: %1 cancelled by user").arg(browser.rawValue()));
        return;
    }
    const BookmarkCreation creation = bookmarks_.createBookmark(*chosen);
    if (!creation.data) {
        LOG_ERROR(Log::app(), QStringLiteral("requestAccess: %1 bookmarkData failed: %2")
                                  .arg(browser.rawValue(), creation.error));
        return;
    }
    defaults_.setData(defaultsKey(browser), *creation.data);
    bookmarkData_.insert(browser, *creation.data);
    resolvedURLs_.insert(browser, *chosen);
    publishGrants();
    setGranted(browser, true);
    emit accessChanged();
    LOG_DEFAULT(Log::app(),
                QStringLiteral("requestAccess: %1 granted at %2").arg(browser.rawValue(), *chosen));
}

void BrowserDataAccess::revokeAccess(BrowserKind browser)
{
    defaults_.removeObjectForKey(defaultsKey(browser));
    bookmarkData_.remove(browser);
    resolvedURLs_.remove(browser);
    publishGrants();
    setGranted(browser, false);
    emit accessChanged();
    LOG_DEFAULT(Log::app(), QStringLiteral("revokeAccess: %1").arg(browser.rawValue()));
}

void BrowserDataAccess::setGranted(BrowserKind browser, bool granted)
{
    const bool changed =
        granted ? !grantedBrowsers_.contains(browser) : grantedBrowsers_.remove(browser);
    if (granted)
        grantedBrowsers_.insert(browser);
    if (changed)
        emit grantedBrowsersChanged();
}

std::optional<QString> BrowserDataAccess::beginAccess(BrowserKind browser, bool &scoped)
{
    scoped = false;
    const std::optional<QString> directory = dataDirectory(browser);
    if (directory && files_.isReadableFile(*directory))
        return directory;

    const std::shared_ptr<const GrantedFolders> grants = publishedGrants_.load();
    const auto location = grants->constFind(browser);
    if (location == grants->cend())
        return std::nullopt;
    if (!bookmarks_.startAccessing(*location)) {
        LOG_ERROR(Log::app(),
                  QStringLiteral("withAccess: startAccessingSecurityScopedResource FAIL for %1")
                      .arg(browser.rawValue()));
        return std::nullopt;
    }
    scoped = true;
    return *location;
}

void BrowserDataAccess::endAccess(const QString &folder)
{
    bookmarks_.stopAccessing(folder);
}

} // namespace pelorin
