#include "platform/linux/bridge/NativeHostManifest.h"

#include "InstallLayout.h"
#include "platform/linux/desktop/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace pelorin {

namespace {

// The member naming the extensions allowed to start the host, and its only entry when it is ours.
QString allowedKey(BrowserKind browser)
{
    return browser == BrowserKind::firefox ? QStringLiteral("allowed_extensions")
                                           : QStringLiteral("allowed_origins");
}

QJsonArray ourExtensions(BrowserKind browser)
{
    return QJsonArray{browser == BrowserKind::firefox ? NativeHostManifest::firefoxExtensionID()
                                                      : NativeHostManifest::allowedOrigin()};
}

} // namespace

QString NativeHostManifest::firefoxExtensionID()
{
    return QString::fromLatin1(installlayout::firefoxExtensionID);
}

QString NativeHostManifest::allowedOrigin()
{
    return QStringLiteral("chrome-extension://%1/").arg(QString::fromLatin1(extensionID));
}

QString NativeHostManifest::fileName()
{
    return QString::fromLatin1(hostName) + QStringLiteral(".json");
}

QString NativeHostManifest::pathIn(const QString &userDataDir, BrowserKind browser)
{
    const QString folder = browser == BrowserKind::firefox
                               ? QStringLiteral("native-messaging-hosts/")
                               : QStringLiteral("NativeMessagingHosts/");
    return QDir(userDataDir).filePath(folder + fileName());
}

QByteArray NativeHostManifest::contents(const QString &hostExecutable, BrowserKind browser)
{
    const QJsonObject manifest{
        {QStringLiteral("name"), QString::fromLatin1(hostName)},
        {QStringLiteral("description"), QStringLiteral("Pelorin browser bridge")},
        {QStringLiteral("path"), hostExecutable},
        {QStringLiteral("type"), QStringLiteral("stdio")},
        {allowedKey(browser), ourExtensions(browser)},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

std::optional<QString> NativeHostManifest::install(const QString &userDataDir,
                                                   const QString &hostExecutable,
                                                   BrowserKind browser)
{
    const QString path = pathIn(userDataDir, browser);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents(hostExecutable, browser)) < 0 ||
        !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

namespace {

std::optional<QJsonObject> readManifest(const QString &path)
{
    // A package may link the system's registration to its own files: followed, and what it
    // leads to must be a small regular file.
    const SmallFileRead read = readSmallFile(path, 64 * 1024, SymbolicLinks::follow);
    if (read.status != SmallFileRead::Status::read)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(read.contents);
    if (!document.isObject() || document.object().isEmpty())
        return std::nullopt;
    return document.object();
}

} // namespace

NativeHostManifest::Removal NativeHostManifest::uninstall(const QString &userDataDir,
                                                          const QString &hostExecutable,
                                                          BrowserKind browser)
{
    const QString path = pathIn(userDataDir, browser);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Removal::absent;
    const std::optional<QJsonObject> manifest = readManifest(path);
    if (!manifest)
        return Removal::notOurs;
    const bool named =
        manifest->value(QStringLiteral("name")).toString() == QLatin1StringView(hostName);
    const bool startsOurHost = manifest->value(QStringLiteral("path")).toString() == hostExecutable;
    const bool onlyOurExtension =
        manifest->value(allowedKey(browser)).toArray() == ourExtensions(browser);
    if (!named || !(startsOurHost || onlyOurExtension))
        return Removal::notOurs;
    return QFile::remove(path) ? Removal::removed : Removal::failed;
}

NativeHostManifest::State NativeHostManifest::stateOf(const QString &manifestPath,
                                                      const QString &hostExecutable,
                                                      BrowserKind browser)
{
    if (!QFileInfo::exists(manifestPath))
        return State::missing;
    const std::optional<QJsonObject> manifest = readManifest(manifestPath);
    if (!manifest)
        return State::unreadable;
    // A host that has gone (a cleaned build tree, a removed copy) cannot be started: the
    // registration must be made again, as for one naming another copy's host.
    const QFileInfo host(hostExecutable);
    const bool ours = manifest->value(QStringLiteral("path")).toString() == hostExecutable &&
                      host.isFile() && host.isExecutable() &&
                      manifest->value(allowedKey(browser)).toArray() == ourExtensions(browser);
    return ours ? State::ours : State::pointsElsewhere;
}

NativeHostManifest::State NativeHostManifest::state(const QString &userDataDir,
                                                    const QString &hostExecutable,
                                                    BrowserKind browser)
{
    return stateOf(pathIn(userDataDir, browser), hostExecutable, browser);
}

QStringList NativeHostManifest::systemDirectories(const QString &browserRawValue)
{
    QStringList folders;
    for (const auto &[browser, folder] : installlayout::systemNativeHostFolders) {
        if (browserRawValue == QLatin1StringView(browser))
            folders << QString::fromLatin1(folder);
    }
    return folders;
}

NativeHostManifest::Located NativeHostManifest::locate(const QString &userDataDir,
                                                       const QStringList &systemDirectories,
                                                       const QString &hostExecutable,
                                                       BrowserKind browser)
{
    // As the browser does: a user's manifest that is there is used even when it cannot be read,
    // without falling back to the system's.
    const QString userPath = pathIn(userDataDir, browser);
    if (QFileInfo::exists(userPath))
        return {stateOf(userPath, hostExecutable, browser), userPath};
    for (const QString &folder : systemDirectories) {
        const QString path = QDir(folder).filePath(fileName());
        if (QFileInfo::exists(path))
            return {stateOf(path, hostExecutable, browser), path};
    }
    return {State::missing, userPath};
}

} // namespace pelorin
