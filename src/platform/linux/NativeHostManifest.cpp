/*
 * Builds, writes, removes and checks the JSON file that registers the native messaging host with a
 * browser. install() and state() share pathIn() and allowedOrigin(), so what one writes the other
 * recognises. A caller has to pass the same host executable string to both, because state()
 * compares it literally.
 */
#include "platform/linux/NativeHostManifest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace pelorin {

QString NativeHostManifest::allowedOrigin()
{
    return QStringLiteral("chrome-extension://%1/").arg(QString::fromLatin1(extensionID));
}

QString NativeHostManifest::fileName()
{
    return QString::fromLatin1(hostName) + QStringLiteral(".json");
}

QString NativeHostManifest::pathIn(const QString &userDataDir)
{
    // For the folder /d this gives /d/NativeMessagingHosts/org.pelorin.bridge.json.
    return QDir(userDataDir).filePath(QStringLiteral("NativeMessagingHosts/") + fileName());
}

QByteArray NativeHostManifest::contents(const QString &hostExecutable)
{
    const QJsonObject manifest{
        {QStringLiteral("name"), QString::fromLatin1(hostName)},
        {QStringLiteral("description"), QStringLiteral("Pelorin browser bridge")},
        {QStringLiteral("path"), hostExecutable},
        {QStringLiteral("type"), QStringLiteral("stdio")},
        {QStringLiteral("allowed_origins"), QJsonArray{allowedOrigin()}},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

std::optional<QString> NativeHostManifest::install(const QString &userDataDir,
                                                   const QString &hostExecutable)
{
    const QString path = pathIn(userDataDir);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and replaces the manifest only in commit(), so a failed
    // open or write leaves an earlier manifest as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents(hostExecutable)) < 0 ||
        !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

bool NativeHostManifest::uninstall(const QString &userDataDir)
{
    const QString path = pathIn(userDataDir);
    // A manifest that is already absent counts as success.
    return !QFile::exists(path) || QFile::remove(path);
}

NativeHostManifest::State NativeHostManifest::state(const QString &userDataDir,
                                                    const QString &hostExecutable)
{
    QFile file(pathIn(userDataDir));
    if (!file.exists())
        return State::missing;
    // Bounds what is read into memory: 65,536 bytes are still accepted, one more is unreadable.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return State::unreadable;
    // Broken JSON, a top-level array and an empty object all come out as an empty object here, and
    // so as unreadable.
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    if (manifest.isEmpty())
        return State::unreadable;
    // The whole array must match, so a manifest that allows a second origin as well counts as
    // pointsElsewhere. Name, description and type are not compared.
    const bool ours =
        manifest.value(QStringLiteral("path")).toString() == hostExecutable &&
        manifest.value(QStringLiteral("allowed_origins")).toArray() == QJsonArray{allowedOrigin()};
    return ours ? State::ours : State::pointsElsewhere;
}

} // namespace pelorin
