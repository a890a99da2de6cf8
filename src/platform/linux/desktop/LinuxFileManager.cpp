/*
 * Answers questions about folders and files straight from the system on each call, keeping no
 * state between calls. Paths pass through QFile::encodeName on their way to the POSIX functions,
 * and directory names come back through QFile::decodeName. A failed system call shows only in the
 * return value, as false, an empty optional or FileKind::none, without the reason.
 */
#include "platform/linux/desktop/LinuxFileManager.h"

#include "platform/linux/desktop/XdgPaths.h"

#include <QFile>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

QString LinuxFileManager::homeDirectory() const
{
    return XdgPaths::home();
}

QString LinuxFileManager::configDirectory() const
{
    return XdgPaths::configHome();
}

bool LinuxFileManager::isReadableFile(const QString &path) const
{
    // Tests permission, not the kind of entry, so a readable directory also gives true.
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

std::optional<FileTime> LinuxFileManager::modificationTime(const QString &path) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    return FileTime(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec));
}

std::optional<QStringList> LinuxFileManager::contentsOfDirectory(const QString &path) const
{
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(path).constData()),
                                                   ::closedir);
    // A directory that cannot be opened gives no value, while an empty one gives an empty list.
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(entry->d_name);
    }
    return names;
}

FileKind LinuxFileManager::fileKind(const QString &path) const
{
    struct stat info {};
    // stat follows links: a link to a directory counts as a directory, and a dangling link as
    // none.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileKind::none;
    if (S_ISDIR(info.st_mode))
        return FileKind::directory;
    return S_ISREG(info.st_mode) ? FileKind::file : FileKind::special;
}

} // namespace pelorin
