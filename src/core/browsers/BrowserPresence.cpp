#include "core/browsers/BrowserPresence.h"

#include <algorithm>

namespace pelorin::BrowserPresence {

bool isRunning(BrowserKind browser, const std::vector<RunningApplication> &running)
{
    return std::any_of(running.cbegin(), running.cend(), [&](const RunningApplication &app) {
        return app.bundleIdentifier == browser.bundleID();
    });
}

bool isRunning(BrowserKind browser, const Workspace &workspace)
{
    return isRunning(browser, workspace.runningApplications());
}

std::optional<ApplicationIcon> icon(BrowserKind browser, const Workspace &workspace)
{
    const std::optional<QString> location = workspace.urlForApplication(browser.bundleID());
    if (!location)
        return std::nullopt;
    return workspace.iconForFile(*location);
}

std::optional<QString> dataFolder(BrowserKind browser, const FileManager &files)
{
    const QStringList roots =
        browser.dataDirectories(files.homeDirectory(), files.configDirectory());
    if (roots.isEmpty())
        return std::nullopt;
    for (const QString &root : roots) {
        if (files.fileKind(root) == FileKind::directory)
            return root;
    }
    return roots.last();
}

} // namespace pelorin::BrowserPresence
