#include "platform/linux/desktop/BookmarkService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

const QString pathKey = QStringLiteral("path");
const QString deviceKey = QStringLiteral("device");
const QString inodeKey = QStringLiteral("inode");

// A readable folder's identity, or why the path does not name one.
struct FolderIdentity {
    bool ok = false;
    quint64 device = 0;
    quint64 inode = 0;
    QString error;
};

FolderIdentity identify(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0)
        return {false, 0, 0,
                QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + path};
    if (!S_ISDIR(info.st_mode))
        return {false, 0, 0, QStringLiteral("not a folder: ") + path};
    if (::access(encoded.constData(), R_OK | X_OK) != 0)
        return {false, 0, 0, QStringLiteral("folder not readable: ") + path};
    return {true, quint64(info.st_dev), quint64(info.st_ino), {}};
}

// JSON numbers are doubles; device and inode numbers are kept as decimal text so none is rounded.
std::optional<quint64> numberMember(const QJsonObject &object, const QString &key)
{
    bool ok = false;
    const quint64 value = object.value(key).toString().toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

BookmarkCreation BookmarkService::createBookmark(const QString &folder)
{
    if (!QDir::isAbsolutePath(folder))
        return {std::nullopt, QStringLiteral("not an absolute path: ") + folder};
    const QString path = QDir::cleanPath(folder);
    const FolderIdentity identity = identify(path);
    if (!identity.ok)
        return {std::nullopt, identity.error};
    const QJsonObject record{{pathKey, path},
                             {deviceKey, QString::number(identity.device)},
                             {inodeKey, QString::number(identity.inode)}};
    return {QJsonDocument(record).toJson(QJsonDocument::Compact), {}};
}

BookmarkResolution BookmarkService::resolveBookmark(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonObject record = document.object();
    const QString path = record.value(pathKey).toString();
    const std::optional<quint64> device = numberMember(record, deviceKey);
    const std::optional<quint64> inode = numberMember(record, inodeKey);
    if (!document.isObject() || !QDir::isAbsolutePath(path) || !device || !inode)
        return {std::nullopt, false, QStringLiteral("corrupt bookmark data")};
    const FolderIdentity identity = identify(path);
    if (!identity.ok)
        return {std::nullopt, false, identity.error};
    const bool stale = identity.device != *device || identity.inode != *inode;
    return {path, stale, {}};
}

bool BookmarkService::startAccessing(const QString &folder)
{
    return identify(folder).ok;
}

void BookmarkService::stopAccessing(const QString &)
{
    // Nothing is held open between start and stop.
}

} // namespace pelorin
