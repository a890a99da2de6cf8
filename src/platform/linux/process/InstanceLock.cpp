/*
 * Takes a kernel lock on a file and remembers the file's device and inode beside the open
 * descriptor. That identity later tells whether the path still names the locked file, which
 * decides whether the destructor may remove it. Reading the holder's pid needs no lock, so a later
 * copy can ask while the first one runs.
 */
#include "platform/linux/process/InstanceLock.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// The file is removed before the close that drops the lock, so no other copy can have locked it in
// between.
InstanceLock::~InstanceLock()
{
    if (fd_ < 0)
        return;
    // Only our own file: another copy may have made a new one in its place.
    if (isInPlace())
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

InstanceLock::Result InstanceLock::take(const QString &path, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // The holder before may remove its file between our open and our lock: the lock then holds
    // a file nobody else opens, so it is taken again on the file that is there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Opened without O_TRUNC, because until the lock is ours the file may carry another
        // holder's pid.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = QStringLiteral("cannot write the lock %1: %2").arg(path, systemError());
            return Result::failed;
        }
        // An flock belongs to the open file, not the process: calling this again while our own
        // file is in place gives heldElsewhere.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Kept now, as the close below may change errno.
            const bool held = errno == EWOULDBLOCK;
            if (!held)
                error = QStringLiteral("cannot lock %1: %2").arg(path, systemError());
            ::close(fd);
            return held ? Result::heldElsewhere : Result::failed;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
            // A failure is only logged, since the lock holds without the pid.
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), pid.size(), 0) < 0)
                LOG_ERROR(
                    Log::app(),
                    QStringLiteral("cannot write the pid in %1: %2").arg(path, systemError()));
            // The earlier descriptor goes only once the new lock is held, so a failed call leaves
            // the old state untouched.
            if (fd_ >= 0)
                ::close(fd_);
            path_ = path;
            fd_ = fd;
            device_ = opened.st_dev;
            inode_ = opened.st_ino;
            return Result::taken;
        }
        ::close(fd);
    }
    error = QStringLiteral("the lock %1 keeps changing").arg(path);
    return Result::failed;
}

bool InstanceLock::isInPlace() const
{
    struct stat named {};
    // Our open descriptor keeps the inode from being reused, so a match cannot be a newer file.
    return fd_ >= 0 && ::lstat(QFile::encodeName(path_).constData(), &named) == 0 &&
           named.st_dev == device_ && named.st_ino == inode_;
}

std::optional<qint64> InstanceLock::holderPid(const QString &path)
{
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // An empty file, as seen between the holder's truncate and write, fails to parse and gives
    // nothing.
    const qint64 pid = lock.readLine(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace pelorin
