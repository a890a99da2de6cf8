#include "platform/linux/desktop/LinuxWorkspace.h"

#include "core/browsers/BrowserKind.h"
#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace pelorin {

namespace {

// The executable of a process, or empty when it has gone or belongs to someone we cannot see.
QString executableOf(const char *pid)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%s/exe", pid);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return {};
    QString path = QString::fromLocal8Bit(target, length);
    // An executable replaced on disk (say, by a package upgrade) still runs.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

bool isProcessDirectory(const char *name)
{
    if (*name == '\0')
        return false;
    for (const char *c = name; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

} // namespace

LinuxWorkspace::LinuxWorkspace()
{
    for (BrowserKind kind : BrowserKind::allCases()) {
        for (const QString &executable : kind.linuxExecutables())
            registerExecutable(executable, kind.bundleID());
        if (!kind.desktopFiles().isEmpty())
            desktopFiles_.insert(kind.bundleID(), kind.desktopFiles());
    }
    const QString self = executableOf("self");
    if (!self.isEmpty())
        registerExecutable(self, QString::fromLatin1(pelorinBundleID));
}

void LinuxWorkspace::registerExecutable(const QString &executable, const QString &bundleID)
{
    if (executable.contains(u'/'))
        byPath_.insert(QDir::cleanPath(executable), bundleID);
    else
        byFileName_.insert(executable, bundleID);
}

std::optional<QString> LinuxWorkspace::bundleIDForExecutable(const QString &path) const
{
    if (const auto found = byPath_.constFind(path); found != byPath_.cend())
        return *found;
    const QString fileName = path.section(u'/', -1);
    if (const auto found = byFileName_.constFind(fileName); found != byFileName_.cend())
        return *found;
    return std::nullopt;
}

// Reading a process's executable is the costly part of a scan, and the aggregator, the script
// resolver and the views all ask within moments of each other, from different threads. A scan
// therefore reuses what any scan read less than a second ago for a pid that is still listed: pids
// are handed out in increasing order, so a listed pid is the same process, and an exec in place
// shows within the second. Listing /proc is itself a few milliseconds with a browser's hundred
// processes, and one refresh lists it twice (the aggregator for every browser, then the script
// for its own): a whole scan younger than a quarter second answers both. The lock is held only
// to copy and to replace the readings.
std::vector<RunningApplication> LinuxWorkspace::runningApplications() const
{
    constexpr auto reuseFor = std::chrono::seconds(1);
    constexpr auto reuseScanFor = std::chrono::milliseconds(250);

    QHash<qint64, ProcessReading> recent;
    const Clock::time_point now = Clock::now();
    {
        const QMutexLocker locker(&readingsLock_);
        if (!lastScan_.empty() && now - lastScanAt_ < reuseScanFor)
            return lastScan_;
        recent = readings_;
    }
    std::vector<RunningApplication> applications;
    const std::unique_ptr<DIR, int (*)(DIR *)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return applications;
    QHash<qint64, ProcessReading> seen;
    seen.reserve(recent.size());
    while (const dirent *entry = ::readdir(proc.get())) {
        if (!isProcessDirectory(entry->d_name))
            continue;
        const qint64 pid = std::atoll(entry->d_name);
        ProcessReading reading;
        if (const auto known = recent.constFind(pid);
            known != recent.cend() && now - known->readAt < reuseFor) {
            reading = *known;
        } else {
            const QString executable = executableOf(entry->d_name);
            reading.readable = !executable.isEmpty();
            reading.bundleID = bundleIDForExecutable(executable).value_or(QString());
            reading.readAt = now;
        }
        seen.insert(pid, reading);
        if (!reading.readable)
            continue;
        RunningApplication application{pid, std::nullopt};
        if (!reading.bundleID.isEmpty())
            application.bundleIdentifier = reading.bundleID;
        applications.push_back(std::move(application));
    }
    const QMutexLocker locker(&readingsLock_);
    readings_ = std::move(seen);
    lastScan_ = applications;
    lastScanAt_ = now;
    return applications;
}

qint64 LinuxWorkspace::currentProcessIdentifier() const
{
    return ::getpid();
}

std::optional<QString> LinuxWorkspace::urlForApplication(const QString &bundleID) const
{
    // The browser's preferred entry in any data folder before its other builds' entries.
    const QStringList desktopFiles = desktopFiles_.value(bundleID);
    for (const QString &desktopFile : desktopFiles) {
        for (const QString &dataDir : XdgPaths::dataDirs()) {
            const QString candidate =
                QDir(dataDir).filePath(QStringLiteral("applications/") + desktopFile);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return std::nullopt;
}

std::optional<ApplicationIcon> LinuxWorkspace::iconForFile(const QString &path) const
{
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry)
        return std::nullopt;
    QString icon = entry->value(QStringLiteral("Icon"));
    // The image is read later, where a pipe or a device under the name would hold the reader:
    // an entry's image file is offered only when it is a regular file.
    if (icon.isEmpty() || (QDir::isAbsolutePath(icon) && !QFileInfo(icon).isFile()))
        icon = QStringLiteral("application-x-executable");
    return ApplicationIcon{icon, path};
}

// xdg-open hands the URL to the desktop's handler for its scheme, from the app and from
// pelorin-ctl alike; the URL is one argument, never a shell word.
bool LinuxWorkspace::openURL(const QString &url)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

} // namespace pelorin
