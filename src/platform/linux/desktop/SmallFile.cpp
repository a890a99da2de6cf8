#include "platform/linux/desktop/SmallFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

SmallFileRead absent()
{
    return {SmallFileRead::Status::absent, {}, {}};
}

SmallFileRead refused(QString problem)
{
    return {SmallFileRead::Status::refused, {}, std::move(problem)};
}

SmallFileRead cannotRead(const QString &path, int error)
{
    return refused(QStringLiteral("cannot read %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

SmallFileRead tooLarge(const QString &path, qint64 longest)
{
    return refused(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(longest));
}

// At most `longest` bytes, and one more when there are more: a file may grow after its size was
// asked.
SmallFileRead readAtMost(int fd, const QString &path, qint64 size, qint64 longest)
{
    QByteArray contents(qsizetype(std::min(size, longest) + 1), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == contents.size()) {
            if (done > longest)
                return tooLarge(path, longest);
            contents.resize(qsizetype(std::min<qint64>(qint64(done) * 2, longest + 1)));
        }
        const ssize_t n = ::read(fd, contents.data() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cannotRead(path, errno);
        if (n == 0)
            break;
        done += n;
    }
    contents.truncate(done);
    contents.squeeze();
    return {SmallFileRead::Status::read, contents, {}};
}

} // namespace

SmallFileRead readSmallFile(const QString &path, qint64 longest, SymbolicLinks links)
{
    const QByteArray name = QFile::encodeName(path);
    const bool follow = links == SymbolicLinks::follow;
    // Asked before the open, so that a device is not even opened (opening some has effects), and
    // asked again of the open file, as the name may have changed in between.
    struct stat named {};
    if ((follow ? ::stat(name.constData(), &named) : ::lstat(name.constData(), &named)) != 0)
        return errno == ENOENT ? absent() : cannotRead(path, errno);
    if (S_ISLNK(named.st_mode))
        return refused(QStringLiteral("%1 is a symbolic link").arg(path));
    if (!S_ISREG(named.st_mode))
        return refused(QStringLiteral("%1 is not a regular file").arg(path));

    // Without waiting: a pipe put there meanwhile must not hold the reader until someone writes.
    const int fd = ::open(name.constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return errno == ENOENT ? absent() : cannotRead(path, errno);
    struct stat opened {};
    SmallFileRead result;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        result = refused(QStringLiteral("%1 is not a regular file").arg(path));
    else if (opened.st_size > longest)
        result = tooLarge(path, longest);
    else
        result = readAtMost(fd, path, opened.st_size, longest);
    ::close(fd);
    return result;
}

} // namespace pelorin
