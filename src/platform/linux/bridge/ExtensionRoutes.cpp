#include "platform/linux/bridge/ExtensionRoutes.h"

#include "InstallLayout.h"
#include "platform/linux/bridge/NativeHostManifest.h"
#include "platform/linux/desktop/SmallFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace pelorin {

namespace {

// Entries and manifests are a few hundred bytes; anything far larger is not one of them.
constexpr qint64 maximumEntrySize = 64 * 1024;

QString ourID()
{
    return QString::fromLatin1(NativeHostManifest::extensionID);
}

std::optional<QJsonObject> readObject(const QString &path)
{
    // A package's entry may be a link into its files, as the browser allows.
    const SmallFileRead read = readSmallFile(path, maximumEntrySize, SymbolicLinks::follow);
    if (read.status != SmallFileRead::Status::read)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(read.contents);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// An <id>.json that makes the browser install something: a packed file that is there, or an
// update address.
bool entryInstalls(const QString &path)
{
    const std::optional<QJsonObject> entry = readObject(path);
    if (!entry)
        return false;
    if (entry->contains(QStringLiteral("external_update_url")))
        return true;
    const QString packed = entry->value(QStringLiteral("external_crx")).toString();
    return QDir::isAbsolutePath(packed) && QFileInfo(packed).isFile() &&
           !entry->value(QStringLiteral("external_version")).toString().isEmpty();
}

// One of the entries a copy of Pelorin writes: exactly a packed file of ours and its version.
bool isPelorinEntry(const QJsonObject &entry)
{
    return entry.size() == 2 && entry.contains(QStringLiteral("external_version")) &&
           QFileInfo(entry.value(QStringLiteral("external_crx")).toString()).fileName() ==
               QStringLiteral("pelorin.crx");
}

bool unpackedIsOurs(const QString &folder)
{
    const std::optional<QJsonObject> manifest =
        readObject(QDir(folder).filePath(QStringLiteral("manifest.json")));
    return manifest && ExtensionRoutes::extensionIDOfKey(
                           manifest->value(QStringLiteral("key")).toString().toLatin1()) == ourID();
}

} // namespace

std::vector<ExtensionRoutes::SystemPlace> ExtensionRoutes::systemPlaces(BrowserKind browser)
{
    std::vector<SystemPlace> places;
    for (const installlayout::SystemExtensionRoute &route : installlayout::systemExtensionRoutes) {
        if (browser.rawValue() != QLatin1StringView(route.browser))
            continue;
        const Kind kind = route.kind == installlayout::SystemRoute::unpacked   ? Kind::unpacked
                          : route.kind == installlayout::SystemRoute::external ? Kind::external
                                                                               : Kind::addon;
        places.push_back({kind, QString::fromUtf8(route.path)});
    }
    return places;
}

bool ExtensionRoutes::readsUserEntries(BrowserKind browser)
{
    return browser.usesBridge() && browser != BrowserKind::firefox;
}

ExtensionRoutes::Located ExtensionRoutes::locate(BrowserKind browser, const QString &userDataDir,
                                                 const std::vector<SystemPlace> &places)
{
    for (const SystemPlace &place : places) {
        switch (place.kind) {
        case Kind::unpacked:
            if (QFileInfo(place.path).isDir() && unpackedIsOurs(place.path))
                return {Route::systemUnpacked, place.path};
            break;
        case Kind::external: {
            const QString entry = QDir(place.path).filePath(ourID() + QStringLiteral(".json"));
            if (entryInstalls(entry))
                return {Route::systemExternal, entry};
            break;
        }
        case Kind::addon: {
            const QString addon =
                QDir(place.path)
                    .filePath(NativeHostManifest::firefoxExtensionID() + QStringLiteral(".xpi"));
            if (QFileInfo(addon).isFile())
                return {Route::systemAddon, addon};
            break;
        }
        }
    }
    if (readsUserEntries(browser) && entryInstalls(userEntryPath(userDataDir)))
        return {Route::userExternal, userEntryPath(userDataDir)};
    return {};
}

QString ExtensionRoutes::userEntryPath(const QString &userDataDir)
{
    return QDir(userDataDir)
        .filePath(QStringLiteral("External Extensions/") + ourID() + QStringLiteral(".json"));
}

QByteArray ExtensionRoutes::userEntryContents(const QString &packedExtension)
{
    const QJsonObject entry{
        {QStringLiteral("external_crx"), packedExtension},
        {QStringLiteral("external_version"), QString::fromLatin1(installlayout::extensionVersion)},
    };
    return QJsonDocument(entry).toJson(QJsonDocument::Indented);
}

std::optional<QString> ExtensionRoutes::installUserEntry(const QString &userDataDir,
                                                         const QString &packedExtension)
{
    if (!QFileInfo(packedExtension).isFile())
        return QStringLiteral("%1 is missing").arg(packedExtension);
    const QString path = userEntryPath(userDataDir);
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        const std::optional<QJsonObject> entry = readObject(path);
        if (existing.isSymLink() || !entry || !isPelorinEntry(*entry))
            return QStringLiteral("kept %1: it is not Pelorin's").arg(path);
    }
    if (!QDir().mkpath(existing.path()))
        return QStringLiteral("cannot create %1").arg(existing.path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(userEntryContents(packedExtension)) < 0 ||
        !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

ExtensionRoutes::Removal ExtensionRoutes::uninstallUserEntry(const QString &userDataDir,
                                                             const QString &packedExtension)
{
    const QString path = userEntryPath(userDataDir);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Removal::absent;
    if (info.isSymLink())
        return Removal::notOurs;
    const std::optional<QJsonObject> entry = readObject(path);
    if (!entry || !isPelorinEntry(*entry) ||
        entry->value(QStringLiteral("external_crx")).toString() != packedExtension)
        return Removal::notOurs;
    if (!QFile::remove(path))
        return Removal::failed;
    // The folder goes too when our entry was all it held; the browser makes it again if it wants.
    QDir().rmdir(info.path());
    return Removal::removed;
}

QString ExtensionRoutes::extensionIDOfKey(const QByteArray &base64Key)
{
    const QByteArray key = QByteArray::fromBase64(base64Key);
    if (key.isEmpty())
        return {};
    QByteArray id = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    for (char &c : id)
        c = char('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    return QString::fromLatin1(id);
}

QString ExtensionRoutes::routeName(Route route)
{
    switch (route) {
    case Route::systemUnpacked:
        return QStringLiteral("systemUnpacked");
    case Route::systemExternal:
        return QStringLiteral("systemExternal");
    case Route::userExternal:
        return QStringLiteral("userExternal");
    case Route::systemAddon:
        return QStringLiteral("systemAddon");
    case Route::byHand:
        return QStringLiteral("byHand");
    }
    return {};
}

} // namespace pelorin
