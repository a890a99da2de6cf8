#include "platform/linux/bridge/FlatpakSandbox.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr qsizetype longestAppID = 255;

enum class Read { absent, read, refused };

// The file's bytes, read without ever waiting: it must be a regular file (a pipe or a device
// put there would hold the host up) and no longer than `longest`.
Read readInfo(const QString &path, qint64 longest, QByteArray &contents, QString &problem)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return Read::absent;
        problem = QStringLiteral("cannot read %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return Read::refused;
    }
    struct stat info {};
    Read result = Read::read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = QStringLiteral("%1 is not a regular file").arg(path);
        result = Read::refused;
    } else if (info.st_size > longest) {
        problem = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(longest);
        result = Read::refused;
    } else {
        contents.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < contents.size()) {
            const ssize_t n = ::read(fd, contents.data() + done, size_t(contents.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        contents.truncate(done);
    }
    ::close(fd);
    return result;
}

// The value of `key` in `group`, read as GLib reads a key file (which is how Flatpak and the
// desktop read this one): `[group]` lines open groups, `#` lines are comments, spaces around the
// `=` do not count, and the last of several equal keys wins.
std::optional<QByteArray> keyFileValue(const QByteArray &contents, QByteArrayView group,
                                       QByteArrayView key)
{
    std::optional<QByteArray> value;
    bool inGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line.endsWith(']') && line.sliced(1, line.size() - 2) == group;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || equals < 0 || line.first(equals).trimmed() != key)
            continue;
        value = line.sliced(equals + 1).trimmed();
    }
    return value;
}

} // namespace

bool FlatpakSandbox::isValidAppID(QStringView appID)
{
    if (appID.isEmpty() || appID.size() > longestAppID)
        return false;
    const QList<QStringView> elements = appID.split(u'.');
    if (elements.size() < 3)
        return false;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QStringView element = elements[i];
        if (element.isEmpty() || (element.front() >= u'0' && element.front() <= u'9'))
            return false;
        for (const QChar c : element) {
            const bool letterOrDigit =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            const bool dash = c == u'-' && i == elements.size() - 1;
            if (!letterOrDigit && c != u'_' && !dash)
                return false;
        }
    }
    return true;
}

FlatpakSandbox FlatpakSandbox::detect(const QString &infoFile,
                                      const QProcessEnvironment &environment)
{
    FlatpakSandbox sandbox;
    QByteArray contents;
    switch (readInfo(infoFile, longestInfo, contents, sandbox.problem)) {
    case Read::refused:
        sandbox.inside = true;
        return sandbox;
    case Read::read: {
        sandbox.inside = true;
        const std::optional<QByteArray> name = keyFileValue(contents, "Application", "name");
        if (!name) {
            sandbox.problem = QStringLiteral("%1 names no application").arg(infoFile);
        } else if (const QString text = QString::fromUtf8(*name); isValidAppID(text)) {
            sandbox.appID = text;
        } else {
            sandbox.problem = QStringLiteral("%1 names no valid application id").arg(infoFile);
        }
        return sandbox;
    }
    case Read::absent:
        break;
    }
    if (!environment.contains(QStringLiteral("FLATPAK_ID")))
        return sandbox;
    sandbox.inside = true;
    const QString variable = environment.value(QStringLiteral("FLATPAK_ID"));
    if (isValidAppID(variable))
        sandbox.appID = variable;
    else
        sandbox.problem = QStringLiteral("FLATPAK_ID is no valid application id");
    return sandbox;
}

} // namespace pelorin
