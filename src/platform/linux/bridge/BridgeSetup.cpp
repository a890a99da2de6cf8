#include "platform/linux/bridge/BridgeSetup.h"

#include "core/browsers/BrowserPresence.h"
#include "platform/linux/bridge/BrowserBridge.h"

#include <QFileInfo>
#include <algorithm>

namespace pelorin {

BridgeSetup::BridgeSetup(Installation installation)
    : installation_(std::move(installation))
{
}

std::optional<QString> BridgeSetup::userDataDirectory(BrowserKind browser,
                                                      const QString &configDirectory,
                                                      const QString &homeDirectory)
{
    if (browser == BrowserKind::firefox)
        return QDir(homeDirectory).filePath(QStringLiteral(".mozilla"));
    if (!browser.usesBridge())
        return std::nullopt;
    return browser.dataDirectory(configDirectory);
}

std::vector<BridgeSetup::Target> BridgeSetup::installedBrowsers(const Workspace &workspace,
                                                                const QString &configDirectory,
                                                                const QString &homeDirectory)
{
    std::vector<Target> targets;
    for (BrowserKind browser : BrowserKind::allCases()) {
        const std::optional<QString> userDataDir =
            userDataDirectory(browser, configDirectory, homeDirectory);
        if (!userDataDir)
            continue;
        const QStringList roots = browser.dataDirectories(homeDirectory, configDirectory);
        const bool hasProfiles = std::any_of(roots.cbegin(), roots.cend(), [](const QString &root) {
            return QFileInfo(root).isDir();
        });
        if (BrowserPresence::icon(browser, workspace) || hasProfiles)
            targets.push_back({browser, *userDataDir});
    }
    return targets;
}

std::optional<QString> BridgeSetup::missingHost() const
{
    const QFileInfo host(installation_.bridgeExecutable());
    if (!host.isFile() || !host.isExecutable())
        return QStringLiteral("%1 is missing").arg(host.filePath());
    return std::nullopt;
}

std::optional<QString> BridgeSetup::install(const Target &target) const
{
    if (auto problem = missingHost())
        return problem;
    return NativeHostManifest::install(target.userDataDir, installation_.bridgeExecutable(),
                                       target.browser);
}

NativeHostManifest::Removal BridgeSetup::uninstall(const Target &target) const
{
    return NativeHostManifest::uninstall(target.userDataDir, installation_.bridgeExecutable(),
                                         target.browser);
}

BridgeSetup::Status BridgeSetup::status(const Target &target,
                                        const std::vector<RunningApplication> &running) const
{
    Status status;
    status.manifest = NativeHostManifest::locate(
        target.userDataDir, NativeHostManifest::systemDirectories(target.browser.rawValue()),
        installation_.bridgeExecutable(), target.browser);
    // A host that is there but does not answer a ping (stopped, stuck) is not a connection.
    const BrowserBridge::Probe probe = BrowserBridge(target.browser).probe();
    status.connections = probe.answering.size();
    status.notAnswering = probe.notAnswering.size();
    status.running = BrowserPresence::isRunning(target.browser, running);
    return status;
}

} // namespace pelorin
