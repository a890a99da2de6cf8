#pragma once

#include "core/browsers/BrowserKind.h"
#include "core/permissions/AccessKind.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <type_traits>

namespace pelorin {

class Bookmarks;
class FolderChooser;
class UserDefaults;

// Decides how a browser's data folder may be read, and keeps the user's grants of access (one
// stored grant per browser) across launches. State lives on the main thread; only withAccess is
// meant for background tasks.
class BrowserDataAccess : public QObject {
    Q_OBJECT

public:
    // Resolves every stored grant at once; grants that no longer resolve are forgotten for good.
    BrowserDataAccess(UserDefaults &defaults, Bookmarks &bookmarks, FolderChooser &folderChooser,
                      QObject *parent = nullptr);

    // The browsers whose grant resolved at start-up or was given since.
    const QSet<BrowserKind> &grantedBrowsers() const { return grantedBrowsers_; }

    AccessKind accessKind(BrowserKind browser) const;
    // Shows the folder chooser and stores a grant for the folder the user picks.
    void requestAccess(BrowserKind browser);
    void revokeAccess(BrowserKind browser);
    std::optional<QString> resolveURL(BrowserKind browser);

    // Calls body with a readable folder for the browser (its data directory when readable, else
    // the folder of its grant) on the calling thread, and returns its value; nothing when there
    // is no readable folder. Any thread; blocks while the main thread resolves the grant, so the
    // main thread must not wait for a background caller of this.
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

    static QString defaultsKey(BrowserKind browser);

signals:
    void grantedBrowsersChanged();

private:
    void loadAll();
    std::optional<QString> resolveLocked(BrowserKind browser, const QByteArray &data);
    // The folder to read and whether it is held through a grant (then endAccess must follow).
    std::optional<QString> beginAccess(BrowserKind browser, bool &scoped);
    void endAccess(const QString &folder);
    void setGranted(BrowserKind browser, bool granted);

    UserDefaults &defaults_;
    Bookmarks &bookmarks_;
    FolderChooser &folderChooser_;
    QSet<BrowserKind> grantedBrowsers_;
    QHash<BrowserKind, QString> resolvedURLs_;
    QHash<BrowserKind, QByteArray> bookmarkData_;
};

} // namespace pelorin
