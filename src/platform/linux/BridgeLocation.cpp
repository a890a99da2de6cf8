#include "platform/linux/BridgeLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

QString BridgeLocation::directory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(runtime))
        runtime = QStringLiteral("/tmp/pelorin-runtime-%1").arg(::getuid());
    return runtime + QStringLiteral("/pelorin/bridge");
}

QString BridgeLocation::socketPath(const QString &browserRawValue, qint64 hostPid)
{
    return directory() + u'/' + browserRawValue + u'.' + QString::number(hostPid) +
           QStringLiteral(".sock");
}

std::optional<QString> BridgeLocation::prepareDirectory()
{
    const QString path = directory();
    // Parent folders may be shared (/tmp); only the last two levels are ours.
    const QString parent = QFileInfo(path).path();
    for (const QString &folder : {QFileInfo(parent).path(), parent, path}) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    for (const QString &folder : {parent, path}) {
        const QByteArray native = QFile::encodeName(folder);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return QStringLiteral("%1 is not a folder").arg(folder);
        if (info.st_uid != ::getuid())
            return QStringLiteral("%1 belongs to another user").arg(folder);
        if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
            return QStringLiteral("cannot restrict %1 to its owner").arg(folder);
    }
    return std::nullopt;
}

std::vector<BridgeLocation::Entry> BridgeLocation::sockets(const QString &browserRawValue)
{
    std::vector<Entry> entries;
    const QString prefix = browserRawValue + u'.';
    const QStringList names = QDir(directory())
                                  .entryList({prefix + QStringLiteral("*.sock")},
                                             QDir::System | QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QStringView pid = QStringView(name).mid(prefix.size()).chopped(5);
        bool ok = false;
        const qint64 value = pid.toLongLong(&ok);
        if (ok && value > 0)
            entries.push_back({directory() + u'/' + name, value});
    }
    return entries;
}

} // namespace pelorin
