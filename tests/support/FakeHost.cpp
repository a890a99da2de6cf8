#include "support/FakeHost.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace pelorin::test {

void FakeWorkspace::setRunningApplications(std::vector<RunningApplication> applications)
{
    const QMutexLocker lock(&mutex_);
    running_ = std::move(applications);
}

void FakeWorkspace::launch(const QString &bundleID)
{
    const QMutexLocker lock(&mutex_);
    running_.push_back({qint64(running_.size() + 100), bundleID});
}

void FakeWorkspace::install(const QString &bundleID, const QString &location, ApplicationIcon icon)
{
    const QMutexLocker lock(&mutex_);
    locations_.insert(bundleID, location);
    icons_.insert(location, std::move(icon));
}

std::vector<RunningApplication> FakeWorkspace::runningApplications() const
{
    const QMutexLocker lock(&mutex_);
    return running_;
}

std::optional<QString> FakeWorkspace::urlForApplication(const QString &bundleID) const
{
    const QMutexLocker lock(&mutex_);
    if (const auto found = locations_.constFind(bundleID); found != locations_.cend())
        return *found;
    return std::nullopt;
}

std::optional<ApplicationIcon> FakeWorkspace::iconForFile(const QString &path) const
{
    const QMutexLocker lock(&mutex_);
    if (const auto found = icons_.constFind(path); found != icons_.cend())
        return *found;
    return std::nullopt;
}

bool FakeWorkspace::openURL(const QString &url)
{
    const QMutexLocker lock(&mutex_);
    openedURLs_ << url;
    return true;
}

QStringList FakeWorkspace::openedURLs() const
{
    const QMutexLocker lock(&mutex_);
    return openedURLs_;
}

FakeFileManager::FakeFileManager(QString home, QString configDirectory)
    : home_(std::move(home))
    , config_(std::move(configDirectory))
{
}

bool FakeFileManager::isReadableFile(const QString &path) const
{
    return QFileInfo(path).isReadable();
}

std::optional<FileTime> FakeFileManager::modificationTime(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return FileTime(std::chrono::milliseconds(info.lastModified().toMSecsSinceEpoch()));
}

std::optional<QStringList> FakeFileManager::contentsOfDirectory(const QString &path) const
{
    const QDir dir(path);
    if (!dir.exists())
        return std::nullopt;
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

FileKind FakeFileManager::fileKind(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileKind::none;
    if (info.isDir())
        return FileKind::directory;
    return info.isFile() ? FileKind::file : FileKind::special;
}

FakeHost::FakeHost(QString home)
    : fileManager(home, home + QStringLiteral("/.config"))
{
}

} // namespace pelorin::test
