#pragma once

#include "core/browsers/BrowserKind.h"

#include <QString>
#include <optional>

namespace pelorin {

// The browser's registration of our native messaging host: a JSON file in
// <data dir>/NativeMessagingHosts/ that names the host executable and the one extension allowed
// to start it.
class NativeHostManifest {
public:
    static constexpr const char *hostName = "org.pelorin.bridge";
    // The id the extension's pinned public key gives it.
    static constexpr const char *extensionID = "nkpepodlpibkejjnidodliiakgkcdnbl";

    static QString allowedOrigin();
    static QString fileName();
    static QString pathIn(const QString &userDataDir);

    // The manifest's contents for a host executable.
    static QByteArray contents(const QString &hostExecutable);

    // Writes the manifest atomically; on failure returns the reason.
    static std::optional<QString> install(const QString &userDataDir,
                                          const QString &hostExecutable);
    enum class Removal { removed, absent, notOurs, failed };
    // Removes the manifest only when it is ours: named for our host, and either starting our host
    // executable or allowing only our extension. Another program's file of that name stays.
    static Removal uninstall(const QString &userDataDir, const QString &hostExecutable);

    enum class State { missing, ours, pointsElsewhere, unreadable };
    static State state(const QString &userDataDir, const QString &hostExecutable);
};

} // namespace pelorin
