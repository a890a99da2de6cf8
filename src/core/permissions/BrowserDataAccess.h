#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/browsers/DataFolderAccess.h"
#include "core/permissions/AccessKind.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>

namespace pelorin {

class Bookmarks;
class FileManager;
class FolderChooser;
class UserDefaults;

// Decides how a browser's data folder may be read, and keeps the user's grants of access (one
// stored grant per browser) across launches. State lives on the main thread; only withAccess and
// readDataFolder are meant for background tasks: they read a copy of the resolved grants that the
// main thread publishes on every change, so a background reader never waits for the main thread.
class BrowserDataAccess : public QObject, public DataFolderAccess {
    Q_OBJECT

public:
    // Resolves every stored grant at once; grants that no longer resolve are forgotten for good
    // (only in memory when the defaults are read-only).
    BrowserDataAccess(const FileManager &files, UserDefaults &defaults, Bookmarks &bookmarks,
                      FolderChooser &folderChooser, QObject *parent = nullptr);

    // The browsers whose grant resolved at start-up or was given since.
    const QSet<BrowserKind> &grantedBrowsers() const { return grantedBrowsers_; }

    AccessKind accessKind(BrowserKind browser) const;
    // Shows the folder chooser and stores a grant for the folder the user picks.
    void requestAccess(BrowserKind browser);
    void revokeAccess(BrowserKind browser);
    std::optional<QString> resolveURL(BrowserKind browser);

    // The browser's data directory under the user's configuration folder.
    std::optional<QString> dataDirectory(BrowserKind browser) const;

    // Calls body with a readable folder for the browser (its data directory when readable, else
    // the folder of its grant) on the calling thread, and returns its value; nothing when there
    // is no readable folder. Any thread.
    template <typename Body>
    auto withAccess(BrowserKind browser, Body &&body)
        -> std::optional<std::invoke_result_t<Body, const QString &>>
    {
        bool scoped = false;
        const std::optional<QString> folder = beginAccess(browser, scoped);
        if (!folder)
            return std::nullopt;
        auto result = body(*folder);
        if (scoped)
            endAccess(*folder);
        return result;
    }

    bool readDataFolder(BrowserKind browser,
                        const std::function<void(const QString &folder)> &read) override;

    static QString defaultsKey(BrowserKind browser);

signals:
    void grantedBrowsersChanged();
    // A grant was stored, replaced or withdrawn: what a data folder read gives may differ now.
    void accessChanged();

private:
    void loadAll();
    std::optional<QString> resolveLocked(BrowserKind browser, const QByteArray &data);
    // The folder to read and whether it is held through a grant (then endAccess must follow).
    std::optional<QString> beginAccess(BrowserKind browser, bool &scoped);
    void endAccess(const QString &folder);
    void setGranted(BrowserKind browser, bool granted);
    void publishGrants();

    using GrantedFolders = QHash<BrowserKind, QString>;

    const FileManager &files_;
    UserDefaults &defaults_;
    Bookmarks &bookmarks_;
    FolderChooser &folderChooser_;
    QSet<BrowserKind> grantedBrowsers_;
    QHash<BrowserKind, QString> resolvedURLs_;
    QHash<BrowserKind, QByteArray> bookmarkData_;
    // What background readers see of resolvedURLs_.
    std::atomic<std::shared_ptr<const GrantedFolders>> publishedGrants_;
};

} // namespace pelorin
