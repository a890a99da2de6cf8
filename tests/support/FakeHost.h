#pragma once

#include "core/host/FileManager.h"
#include "core/host/Workspace.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace pelorin::test {

// A workspace whose running and installed applications the test decides.
class FakeWorkspace final : public Workspace {
public:
    void setRunningApplications(std::vector<RunningApplication> applications);
    // Marks a bundle identifier as running (one more process with it).
    void launch(const QString &bundleID);
    void install(const QString &bundleID, const QString &location, ApplicationIcon icon);

    std::vector<RunningApplication> runningApplications() const override;
    qint64 currentProcessIdentifier() const override { return 1; }
    std::optional<QString> urlForApplication(const QString &bundleID) const override;
    std::optional<ApplicationIcon> iconForFile(const QString &path) const override;
    bool openURL(const QString &url) override;

    QStringList openedURLs() const;

private:
    mutable QMutex mutex_;
    std::vector<RunningApplication> running_;
    QHash<QString, QString> locations_;
    QHash<QString, ApplicationIcon> icons_;
    QStringList openedURLs_;
};

// A file manager with a chosen home and configuration folder; file questions go to the real
// file system.
class FakeFileManager final : public FileManager {
public:
    FakeFileManager(QString home, QString configDirectory);

    QString homeDirectory() const override { return home_; }
    QString configDirectory() const override { return config_; }
    bool isReadableFile(const QString &path) const override;
    std::optional<FileTime> modificationTime(const QString &path) const override;
    std::optional<QStringList> contentsOfDirectory(const QString &path) const override;
    FileKind fileKind(const QString &path) const override;

private:
    QString home_;
    QString config_;
};

// A fake workspace and file manager, handed to the services under test.
class FakeHost {
public:
    explicit FakeHost(QString home = QStringLiteral("/home/tester"));
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    FakeWorkspace workspace;
    FakeFileManager fileManager;
};

} // namespace pelorin::test
