#include "platform/linux/bridge/BridgeLocation.h"

#include "platform/linux/desktop/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

bool isOwnSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == ::getuid();
}

} // namespace

QString BridgeLocation::directory()
{
    return RuntimeFolder::path() + QStringLiteral("/bridge");
}

QString BridgeLocation::socketPath(const QString &browserRawValue, qint64 hostPid)
{
    return directory() + u'/' + browserRawValue + u'.' + QString::number(hostPid) +
           QStringLiteral(".sock");
}

// The folders are the application's too: made and checked in one place, the same way.
std::optional<QString> BridgeLocation::prepareDirectory()
{
    return RuntimeFolder::prepare({QStringLiteral("bridge")});
}

std::optional<QString> BridgeLocation::checkDirectory()
{
    return RuntimeFolder::check({QStringLiteral("bridge")});
}

std::optional<QString> BridgeLocation::refusedDirectory()
{
    return RuntimeFolder::check({QStringLiteral("bridge")}, RuntimeFolder::Missing::fine);
}

std::vector<BridgeLocation::Entry> BridgeLocation::sockets(const QString &browserRawValue)
{
    std::vector<Entry> entries;
    if (checkDirectory())
        return entries;
    const QString folder = directory();
    const QString prefix = browserRawValue + u'.';
    const QStringList names =
        QDir(folder).entryList({prefix + QStringLiteral("*.sock")},
                               QDir::System | QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QStringView pid = QStringView(name).mid(prefix.size()).chopped(5);
        bool ok = false;
        const qint64 value = pid.toLongLong(&ok);
        const QString path = folder + u'/' + name;
        if (ok && value > 0 && isOwnSocket(path))
            entries.push_back({path, value});
    }
    return entries;
}

std::optional<BridgeLocation::Entry> BridgeLocation::socket(const QString &browserRawValue,
                                                            qint64 hostPid)
{
    const QString path = socketPath(browserRawValue, hostPid);
    if (hostPid <= 0 || checkDirectory() || !isOwnSocket(path))
        return std::nullopt;
    return Entry{path, hostPid};
}

bool BridgeLocation::removeOwnSocket(const QString &path)
{
    return isOwnSocket(path) && ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace pelorin
