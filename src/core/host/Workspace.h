#pragma once

#include "core/host/ApplicationIcon.h"

#include <QString>
#include <optional>
#include <vector>

namespace pelorin {

struct RunningApplication {
    qint64 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
};

// Running applications, installed applications and their icons, opening URLs.
// runningApplications() may be called from any thread; the rest from the main thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Every running application, the calling process included.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual qint64 currentProcessIdentifier() const = 0;

    // Where the application with this bundle identifier is installed, or nothing.
    virtual std::optional<QString> urlForApplication(const QString &bundleID) const = 0;
    virtual std::optional<ApplicationIcon> iconForFile(const QString &path) const = 0;

    virtual bool openURL(const QString &url) = 0;
};

} // namespace pelorin
