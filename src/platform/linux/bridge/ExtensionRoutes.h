#pragma once

#include "core/browsers/BrowserKind.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace pelorin {

// The ways Pelorin's extension reaches a browser at its start, without Developer mode:
//   systemUnpacked  a folder for every user that the browser's start script loads (Debian's
//                   Chromium, /usr/share/chromium/extensions/<name>, a link the package installs)
//   systemExternal  <folder for every user>/<extension id>.json naming our packed file (Chrome,
//                   Edge)
//   userExternal    <user data dir>/External Extensions/<extension id>.json naming our packed file
//                   (every browser of the Chromium family; `bridge install` writes it, no root)
//   systemAddon     Firefox's system add-on folder, <folder>/<add-on id>.xpi (the package)
//   byHand          none of those: the user loads the folder (Developer mode → Load unpacked) or
//                   adds the .xpi (Install Add-on From File…)
// Measured on Debian 12: Chromium 156 installs a user entry's packed file at its next start,
// switched on and without asking, headless or not; Firefox ESR ignores an unsigned add-on in the
// per-user folder (~/.mozilla/extensions/{ec8030f7…}/) and, with signatures not required,
// installs it switched off until the user enables it, so Firefox has no per-user route.
class ExtensionRoutes {
public:
    enum class Route { systemUnpacked, systemExternal, userExternal, systemAddon, byHand };
    enum class Kind { unpacked, external, addon };
    // A place for every user where a browser looks: a folder (or link) that is the extension, a
    // folder of <id>.json entries, or a folder of add-ons.
    struct SystemPlace {
        Kind kind;
        QString path;
    };
    struct Located {
        Route route = Route::byHand;
        QString path; // the entry, folder or add-on found; empty for byHand
    };

    // The places `browser` reads for every user (cmake/InstallLayout.cmake says where each comes
    // from).
    static std::vector<SystemPlace> systemPlaces(BrowserKind browser);
    // Whether the browser installs a packed extension named in its user data folder.
    static bool readsUserEntries(BrowserKind browser);

    // How our extension reaches `browser` now, looked up in the order that needs the least of
    // the user: a place for every user first, then the user's own entry. Only a place that
    // holds our extension counts (an unpacked folder whose pinned key gives our id, an entry
    // whose packed file exists, our add-on).
    static Located locate(BrowserKind browser, const QString &userDataDir,
                          const std::vector<SystemPlace> &places);

    static QString userEntryPath(const QString &userDataDir);
    static QByteArray userEntryContents(const QString &packedExtension);
    // Writes the user's entry naming `packedExtension` (atomically). Refuses to replace a file of
    // that name that is not one of Pelorin's entries; the reason when it cannot.
    static std::optional<QString> installUserEntry(const QString &userDataDir,
                                                   const QString &packedExtension);
    enum class Removal { removed, absent, notOurs, failed };
    // Removes the user's entry only when it is the one this copy writes: exactly
    // {external_crx: packedExtension, external_version}. Anything else of that name stays.
    static Removal uninstallUserEntry(const QString &userDataDir, const QString &packedExtension);

    // The id a browser gives an extension whose manifest pins `base64Key`: the first 32 hex
    // digits of the key's SHA-256, with 0-f written as a-p.
    static QString extensionIDOfKey(const QByteArray &base64Key);
    static QString routeName(Route route);
};

} // namespace pelorin
