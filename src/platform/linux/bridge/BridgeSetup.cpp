#include "platform/linux/bridge/BridgeSetup.h"

#include "core/browsers/BrowserPresence.h"
#include "platform/linux/bridge/BrowserBridge.h"

#include <QFileInfo>
#include <algorithm>

namespace pelorin {

namespace {

BrowserConnection::Host hostOf(NativeHostManifest::State state)
{
    switch (state) {
    case NativeHostManifest::State::missing:
        return BrowserConnection::Host::missing;
    case NativeHostManifest::State::ours:
        return BrowserConnection::Host::ours;
    case NativeHostManifest::State::pointsElsewhere:
        return BrowserConnection::Host::elsewhere;
    case NativeHostManifest::State::unreadable:
        return BrowserConnection::Host::unreadable;
    }
    return BrowserConnection::Host::missing;
}

} // namespace

BrowserConnection BridgeSetup::Status::connection(BrowserKind browser) const
{
    return {browser,
            hostOf(manifest.state),
            running,
            connections,
            notAnswering,
            extension.route == ExtensionRoutes::Route::byHand
                ? BrowserConnection::Delivery::byHand
                : BrowserConnection::Delivery::atStart,
            installDelivers};
}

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
    if (auto problem = NativeHostManifest::install(
            target.userDataDir, installation_.bridgeExecutable(), target.browser))
        return problem;
    if (!ExtensionRoutes::readsUserEntries(target.browser))
        return std::nullopt;
    // Two sources of one extension would have the browser choose between them: a place for
    // every user (the package) is left to do its work alone.
    const ExtensionRoutes::Located found = ExtensionRoutes::locate(
        target.browser, target.userDataDir, ExtensionRoutes::systemPlaces(target.browser));
    if (found.route != ExtensionRoutes::Route::byHand &&
        found.route != ExtensionRoutes::Route::userExternal)
        return std::nullopt;
    return ExtensionRoutes::installUserEntry(target.userDataDir, installation_.packedExtension());
}

BridgeSetup::Removal BridgeSetup::uninstall(const Target &target) const
{
    Removal removal;
    removal.manifest = NativeHostManifest::uninstall(
        target.userDataDir, installation_.bridgeExecutable(), target.browser);
    if (ExtensionRoutes::readsUserEntries(target.browser))
        removal.entry = ExtensionRoutes::uninstallUserEntry(target.userDataDir,
                                                            installation_.packedExtension());
    return removal;
}

BridgeSetup::Status BridgeSetup::status(const Target &target,
                                        const std::vector<RunningApplication> &running) const
{
    Status status;
    status.manifest = NativeHostManifest::locate(
        target.userDataDir, NativeHostManifest::systemDirectories(target.browser.rawValue()),
        installation_.bridgeExecutable(), target.browser);
    status.extension = ExtensionRoutes::locate(target.browser, target.userDataDir,
                                               ExtensionRoutes::systemPlaces(target.browser));
    status.installDelivers = ExtensionRoutes::readsUserEntries(target.browser) &&
                             QFileInfo(installation_.packedExtension()).isFile();
    // A host that is there but does not answer a ping (stopped, stuck) is not a connection.
    const BrowserBridge::Probe probe = BrowserBridge(target.browser).probe();
    status.connections = probe.answering.size();
    status.notAnswering = probe.notAnswering.size();
    status.running = BrowserPresence::isRunning(target.browser, running);
    return status;
}

} // namespace pelorin
