/*
 * Copies a user's files into a private temporary folder and clears that folder away again. The
 * first call of path() sweeps folders left by dead processes and then makes this object's own; the
 * destructor removes it with the same helper as the sweep. copy() takes full paths for both ends
 * and does not itself make the folder, so a caller that wants copies inside it asks path() first.
 * The mutex guards only the making of the folder, while cancellation is an atomic flag that copy()
 * polls.
 */
#include "platform/linux/desktop/LinuxPrivateCopyFolder.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

// The unit of reading, of checking for cancellation and of finding holes: zeros become a hole only
// when they fill everything one read returned.
constexpr ssize_t chunkSize = 256 * 1024;
// Our folders hold the copies one level down; anything deeper is not ours to walk.
constexpr int deepestRemoval = 4;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Removes `name` in the folder `parent` and, when it is a folder itself, all it holds, never
// following a link: what a link points to stays.
void removeTree(int parent, const char *name, int depth)
{
    // Looked at without following links, so a link to a folder counts as a plain entry below and
    // only the link is unlinked.
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    // The top folder has depth 0, so folders at depths 0 to 4 are emptied and one at depth 5 is
    // left. Its parents then stay too, because removing a folder that is not empty fails.
    if (depth > deepestRemoval)
        return;
    // O_NOFOLLOW again, as the entry may have become a link since it was examined; the open then
    // fails and nothing is removed.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns fd and closedir closes it, yet fd stays usable for the entries
    // below until then. On failure fd is still ours to close.
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::fdopendir(fd), ::closedir);
    if (!folder) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(folder.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removeTree(fd, entry->d_name, depth + 1);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

bool processHasGone(pid_t pid)
{
    // EPERM: it runs, as another user.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The folders `<prefix>-<pid>-XXXXXX` in `temporary` of this user's whose process has gone.
void removeLeftovers(const QString &temporary, const QString &prefix)
{
    // The first digit cannot be 0, so pid 0, which kill() takes as the caller's process group,
    // never gets through. The prefix is escaped to match literally.
    const QRegularExpression ours(QStringLiteral("^%1-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$")
                                      .arg(QRegularExpression::escape(prefix)));
    const int fd =
        ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::fdopendir(fd), ::closedir);
    if (!folder) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(folder.get())) {
        const QRegularExpressionMatch match = ours.match(QFile::decodeName(entry->d_name));
        if (!match.hasMatch())
            continue;
        bool valid = false;
        const qint64 pid = match.captured(1).toLongLong(&valid);
        struct stat info {};
        // Ten digits can exceed pid_t: 9999999999 passes the pattern but not the limit of
        // 2147483647, so the range is tested before the cast. Our own pid is skipped because
        // another object in this process may be using that folder.
        if (!valid || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid() ||
            ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || !processHasGone(pid_t(pid)))
            continue;
        LOG_DEFAULT(Log::provider(), QStringLiteral("removing %1, left by process %2")
                                         .arg(QDir(temporary).filePath(match.captured(0)))
                                         .arg(pid));
        removeTree(fd, entry->d_name, 0);
    }
}

bool isAllZero(const char *bytes, ssize_t size)
{
    // Compares the block with itself shifted by one byte: if the first byte is 0 and each byte
    // equals the next, all are 0. A single byte leaves nothing to compare and rests on the first
    // test.
    return size > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size_t(size - 1)) == 0;
}

bool writeAll(int fd, const char *bytes, ssize_t size)
{
    // write() may take only part of the bytes, so the loop goes on from where it stopped. A result
    // of 0 counts as failure, or the loop might never end.
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace

LinuxPrivateCopyFolder::LinuxPrivateCopyFolder(QString prefix)
    : prefix_(std::move(prefix))
{
}

LinuxPrivateCopyFolder::~LinuxPrivateCopyFolder()
{
    // Empty when path() was never called or could not make the folder; there is nothing to remove.
    if (path_.isEmpty())
        return;
    const QString parent = QDir::cleanPath(path_ + QStringLiteral("/.."));
    const int fd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    removeTree(fd, QFile::encodeName(path_.section(u'/', -1)).constData(), 0);
    ::close(fd);
}

std::optional<QString> LinuxPrivateCopyFolder::path()
{
    const QMutexLocker locker(&lock_);
    if (!made_) {
        // Set before the attempt, so a failure is final: later calls return nothing without trying
        // or logging again.
        made_ = true;
        const QString temporary = QDir::tempPath();
        removeLeftovers(temporary, prefix_);
        QByteArray name = QFile::encodeName(
            QDir(temporary).filePath(QStringLiteral("%1-%2-XXXXXX").arg(prefix_).arg(::getpid())));
        // mkdtemp makes it 0700.
        if (::mkdtemp(name.data()))
            path_ = QFile::decodeName(name);
        else
            LOG_ERROR(Log::provider(), QStringLiteral("cannot make a private folder in %1: %2")
                                           .arg(temporary, errorText(errno)));
    }
    if (path_.isEmpty())
        return std::nullopt;
    return path_;
}

PrivateCopyFolder::Copy LinuxPrivateCopyFolder::copy(const QString &source,
                                                     const QString &destination, qint64 longest)
{
    if (cancelled_.load())
        return {Outcome::cancelled, 0, {}};
    // Not blocking: a pipe put there must not hold the copy up until someone writes.
    const FileDescriptor in(::open(QFile::encodeName(source).constData(),
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (in.get() < 0) {
        if (errno == ELOOP)
            return {Outcome::refused, 0,
                    QStringLiteral("%1 is a symbolic link, not copied").arg(source)};
        return {Outcome::failed, 0,
                QStringLiteral("cannot read %1: %2").arg(source, errorText(errno))};
    }
    struct stat info {};
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read, even if the name is given to another one meanwhile.
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {Outcome::refused, 0, QStringLiteral("%1 is not a regular file").arg(source)};
    if (info.st_uid != ::geteuid())
        return {Outcome::refused, 0,
                QStringLiteral("%1 belongs to another user, not copied").arg(source)};
    if (info.st_size > longest)
        return {
            Outcome::refused, 0,
            QStringLiteral("%1 is larger than %2 MiB, not copied").arg(source).arg(longest >> 20)};

    const QByteArray target = QFile::encodeName(destination);
    ::unlink(target.constData());
    // With the old name unlinked, O_EXCL insists on a new file, so nothing is written through a
    // link or into an existing file.
    const FileDescriptor out(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return {Outcome::failed, 0,
                QStringLiteral("cannot write %1: %2").arg(destination, errorText(errno))};
    // Callers build the problem text before this runs, so the unlink cannot change the errno they
    // report.
    const auto abandon = [&](Outcome outcome, QString problem) {
        ::unlink(target.constData());
        return Copy{outcome, 0, std::move(problem)};
    };
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (cancelled_.load())
            return abandon(Outcome::cancelled, {});
        const ssize_t n = ::read(in.get(), buffer.data(), size_t(chunkSize));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(Outcome::failed,
                           QStringLiteral("cannot read %1: %2").arg(source, errorText(errno)));
        if (n == 0)
            break;
        // The size checked earlier may be out of date, so the limit is applied again to what was
        // really read, before it is written.
        if (copied + n > longest)
            return abandon(Outcome::refused,
                           QStringLiteral("%1 grew larger than %2 MiB while it was copied")
                               .arg(source)
                               .arg(longest >> 20));
        // A seek moves the offset but not the size. A file of 600 KiB whose last 88 KiB are zeros
        // is written to 512 KiB, the final seek leaves that size, and ftruncate() then makes it
        // 600 KiB.
        const bool written = isAllZero(buffer.constData(), n)
                                 ? ::lseek(out.get(), n, SEEK_CUR) >= 0
                                 : writeAll(out.get(), buffer.constData(), n);
        if (!written)
            return abandon(
                Outcome::failed,
                QStringLiteral("cannot write %1: %2").arg(destination, errorText(errno)));
        copied += n;
    }
    // A hole at the end has no size until the file is given it.
    if (::ftruncate(out.get(), copied) != 0)
        return abandon(Outcome::failed,
                       QStringLiteral("cannot write %1: %2").arg(destination, errorText(errno)));
    return {Outcome::copied, copied, {}};
}

void LinuxPrivateCopyFolder::cancel()
{
    // Nothing resets the flag: the running copy stops at its next check and every later one
    // returns cancelled at once.
    cancelled_.store(true);
}

} // namespace pelorin
