#include "platform/linux/desktop/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

QString openToOthers(const QString &path, mode_t mode)
{
    return QStringLiteral("%1 is open to other users (mode %2); it must be 0700")
        .arg(path)
        .arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

std::optional<QString> checkOwnFolder(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, systemError());
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder (a link or another file)").arg(path);
    if (info.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((info.st_mode & 077) != 0)
        return openToOthers(path, info.st_mode);
    return std::nullopt;
}

// Makes the folder if missing and checks it on the descriptor it opened, never through a link.
// Nobody else could have put anything in a folder of ours they could only read: closing it again
// is safe. One they could write in may hold anything, and is refused.
std::optional<QString> makeOwnFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(path, systemError());
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return QStringLiteral("%1 is not a folder (a link or another file)").arg(path);
        return QStringLiteral("%1: %2").arg(path, systemError());
    }
    struct stat info {};
    std::optional<QString> problem;
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("%1: %2").arg(path, systemError());
    else if (info.st_uid != ::getuid())
        problem = QStringLiteral("%1 belongs to another user").arg(path);
    else if ((info.st_mode & 022) != 0)
        problem = openToOthers(path, info.st_mode);
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        problem = QStringLiteral("cannot make %1 private: %2").arg(path, systemError());
    ::close(fd);
    return problem;
}

// Our folders, outermost first: the root (XDG_RUNTIME_DIR is ours too), then ours inside it.
QStringList ownFolders(const QStringList &below)
{
    QString folder = RuntimeFolder::path();
    QStringList folders{RuntimeFolder::root(), folder};
    for (const QString &name : below) {
        folder += u'/' + name;
        folders << folder;
    }
    return folders;
}

} // namespace

QString RuntimeFolder::root()
{
    if (const auto base = sharedBase())
        return *base + QStringLiteral("/pelorin-runtime-%1").arg(::getuid());
    return QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

QString RuntimeFolder::path()
{
    return root() + QStringLiteral("/pelorin");
}

std::optional<QString> RuntimeFolder::prepare(const QStringList &below)
{
    if (const auto base = sharedBase()) {
        if (const auto problem = checkSharedBase(*base))
            return problem;
    }
    const QStringList folders = ownFolders(below);
    for (const QString &folder : folders) {
        // XDG_RUNTIME_DIR is the session's: checked, never changed.
        const bool session = folder == folders.first() && !sharedBase();
        if (session && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2").arg(folder, systemError());
        if (const auto problem = session ? checkOwnFolder(folder) : makeOwnFolder(folder))
            return problem;
    }
    return std::nullopt;
}

std::optional<QString> RuntimeFolder::check(const QStringList &below, Missing missing)
{
    if (const auto base = sharedBase()) {
        if (const auto problem = checkSharedBase(*base))
            return problem;
    }
    for (const QString &folder : ownFolders(below)) {
        struct stat info {};
        if (missing == Missing::fine &&
            ::lstat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOENT)
            return std::nullopt; // nothing further down exists either
        if (const auto problem = checkOwnFolder(folder))
            return problem;
    }
    return std::nullopt;
}

} // namespace pelorin
