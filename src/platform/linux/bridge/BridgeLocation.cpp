#include "platform/linux/bridge/BridgeLocation.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

// The shared folder the fallback lives in, or nothing when XDG_RUNTIME_DIR is used.
std::optional<QString> sharedBase()
{
    if (QDir::isAbsolutePath(qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return std::nullopt;
    const QString temporary = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(QDir::isAbsolutePath(temporary) ? temporary : QStringLiteral("/tmp"));
}

QString runtimeRoot()
{
    if (const auto base = sharedBase())
        return *base + QStringLiteral("/pelorin-runtime-%1").arg(::getuid());
    return QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

// Our folders, outermost first.
QStringList ownFolders()
{
    const QString root = runtimeRoot();
    return {root, root + QStringLiteral("/pelorin"), root + QStringLiteral("/pelorin/bridge")};
}

// A shared folder may hold others' files, but no one else may rename or remove ours in it.
std::optional<QString> checkSharedBase(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != 0 && info.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return QStringLiteral("%1 is writable by others without the sticky bit").arg(path);
    return std::nullopt;
}

std::optional<QString> checkOwnFolder(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder (a link or another file)").arg(path);
    if (info.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2); it must be 0700")
            .arg(path)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

enum class Missing { refused, fine };

std::optional<QString> checkChain(bool create, Missing missing = Missing::refused)
{
    if (const auto base = sharedBase()) {
        if (const auto problem = checkSharedBase(*base))
            return problem;
    }
    for (const QString &folder : ownFolders()) {
        if (create && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        struct stat info {};
        if (missing == Missing::fine &&
            ::lstat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOENT)
            return std::nullopt; // nothing further down exists either
        if (const auto problem = checkOwnFolder(folder))
            return problem;
    }
    return std::nullopt;
}

bool isOwnSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == ::getuid();
}

} // namespace

QString BridgeLocation::directory()
{
    return ownFolders().last();
}

QString BridgeLocation::socketPath(const QString &browserRawValue, qint64 hostPid)
{
    return directory() + u'/' + browserRawValue + u'.' + QString::number(hostPid) +
           QStringLiteral(".sock");
}

std::optional<QString> BridgeLocation::prepareDirectory()
{
    return checkChain(true);
}

std::optional<QString> BridgeLocation::checkDirectory()
{
    return checkChain(false);
}

std::optional<QString> BridgeLocation::refusedDirectory()
{
    return checkChain(false, Missing::fine);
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
