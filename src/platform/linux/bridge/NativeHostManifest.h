#pragma once

#include "core/browsers/BrowserKind.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

// The browser's registration of our native messaging host: a JSON file that names the host
// executable and the one extension allowed to start it. The Chromium family reads it from
// <data dir>/NativeMessagingHosts/ and names the extension by origin (`allowed_origins`); Firefox
// reads it from ~/.mozilla/native-messaging-hosts/ (its `userDataDir` here is ~/.mozilla) and
// names the extension by add-on id (`allowed_extensions`).
class NativeHostManifest {
public:
    static constexpr const char *hostName = "org.pelorin.bridge";
    // The id the extension's pinned public key gives it.
    static constexpr const char *extensionID = "mhmojbbccdflobejacppahlllmieaobo";
    // The add-on id of the extension built for Firefox.
    static QString firefoxExtensionID();

    static QString allowedOrigin();
    static QString fileName();
    static QString pathIn(const QString &userDataDir, BrowserKind browser = BrowserKind::chromium);

    // The manifest's contents for a host executable.
    static QByteArray contents(const QString &hostExecutable,
                               BrowserKind browser = BrowserKind::chromium);

    // Writes the manifest atomically; on failure returns the reason.
    static std::optional<QString> install(const QString &userDataDir, const QString &hostExecutable,
                                          BrowserKind browser = BrowserKind::chromium);
    enum class Removal { removed, absent, notOurs, failed };
    // Removes the manifest only when it is ours: named for our host, and either starting our host
    // executable or allowing only our extension. Another program's file of that name stays.
    static Removal uninstall(const QString &userDataDir, const QString &hostExecutable,
                             BrowserKind browser = BrowserKind::chromium);

    // ours: it starts `hostExecutable`, which is there, and allows only our extension;
    // pointsElsewhere: it names another or a missing host, or allows other extensions.
    enum class State { missing, ours, pointsElsewhere, unreadable };
    static State stateOf(const QString &manifestPath, const QString &hostExecutable,
                         BrowserKind browser = BrowserKind::chromium);
    static State state(const QString &userDataDir, const QString &hostExecutable,
                       BrowserKind browser = BrowserKind::chromium);

    // The folders where `browserRawValue` reads the manifests installed for every user.
    static QStringList systemDirectories(const QString &browserRawValue);

    struct Located {
        State state = State::missing;
        QString path; // the manifest the browser reads, or the user's path when there is none
    };
    // The registration the browser uses, looked up as the browser does: the user's own manifest
    // in its data folder when there is one, else the first system-wide one.
    static Located locate(const QString &userDataDir, const QStringList &systemDirectories,
                          const QString &hostExecutable,
                          BrowserKind browser = BrowserKind::chromium);
};

} // namespace pelorin
