#pragma once

#include "core/host/Workspace.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <chrono>

namespace pelorin {

// Running applications from a scan of /proc/<pid>/exe, matched against the executables that
// identify each application; installed applications from their desktop entries in the XDG data
// directories.
class LinuxWorkspace final : public Workspace {
public:
    static constexpr const char *pelorinBundleID = "org.pelorin.Pelorin";

    // Recognises the catalogue's browsers and Pelorin itself.
    LinuxWorkspace();

    // Also recognises `executable` (an absolute path, or a bare file name matching any directory)
    // as the application `bundleID`.
    void registerExecutable(const QString &executable, const QString &bundleID);

    std::vector<RunningApplication> runningApplications() const override;
    qint64 currentProcessIdentifier() const override;
    std::optional<QString> urlForApplication(const QString &bundleID) const override;
    std::optional<ApplicationIcon> iconForFile(const QString &path) const override;
    bool openURL(const QString &url) override;

    // The bundle identifier an executable path stands for, if any.
    std::optional<QString> bundleIDForExecutable(const QString &path) const;

private:
    using Clock = std::chrono::steady_clock;
    // What one look at /proc/<pid>/exe found. A plain text rather than an optional: the
    // readings are copied in and out of the shared table on every scan.
    struct ProcessReading {
        bool readable = false;
        QString bundleID; // empty: not an application we know
        Clock::time_point readAt;
    };

    QHash<QString, QString> byPath_;
    QHash<QString, QString> byFileName_;
    QHash<QString, QStringList> desktopFiles_;
    mutable QMutex readingsLock_; // guards only the readings below
    mutable QHash<qint64, ProcessReading> readings_;
    mutable std::vector<RunningApplication> lastScan_;
    mutable Clock::time_point lastScanAt_;
};

} // namespace pelorin
