#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "core/browsers/BrowserKind.h"
#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeSetup.h"
#include "platform/linux/bridge/ExtensionRoutes.h"
#include "platform/linux/bridge/NativeHostManifest.h"
#include "platform/linux/desktop/Installation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace pelorin::cli {

namespace {

using Target = BridgeSetup::Target;

// The browsers to act on: the one named with --browser (optionally in --data-dir), or every
// installed browser the bridge reaches (the Chromium family and Firefox).
std::variant<std::vector<Target>, QString> targets(LinuxServices &services, const Arguments &args)
{
    const QString configDirectory = services.fileManager().configDirectory();
    const QString homeDirectory = services.fileManager().homeDirectory();
    const QString named = args.value(QStringLiteral("browser"));
    const QString dataDir = args.value(QStringLiteral("data-dir"));
    if (!named.isEmpty()) {
        const std::optional<BrowserKind> browser = BrowserKind::fromRawValue(named);
        const std::optional<QString> userDataDir =
            browser ? BridgeSetup::userDataDirectory(*browser, configDirectory, homeDirectory)
                    : std::nullopt;
        if (!userDataDir)
            return QStringLiteral("bridge: “%1” is neither Firefox nor a browser of the "
                                  "Chromium family")
                .arg(named);
        return std::vector<Target>{{*browser, dataDir.isEmpty() ? *userDataDir : dataDir}};
    }
    if (!dataDir.isEmpty())
        return QStringLiteral("bridge: --data-dir needs --browser");
    return BridgeSetup::installedBrowsers(services.workspace(), configDirectory, homeDirectory);
}

bool includesFirefox(const std::vector<Target> &targets)
{
    return std::any_of(targets.cbegin(), targets.cend(),
                       [](const Target &target) { return target.browser == BrowserKind::firefox; });
}

bool includesChromium(const std::vector<Target> &targets)
{
    return std::any_of(targets.cbegin(), targets.cend(),
                       [](const Target &target) { return target.browser != BrowserKind::firefox; });
}

ExtensionRoutes::Located extensionOf(const Target &target)
{
    return ExtensionRoutes::locate(target.browser, target.userDataDir,
                                   ExtensionRoutes::systemPlaces(target.browser));
}

// The browsers among `targets` that get our extension only by the user's hand.
std::vector<Target> byHand(const std::vector<Target> &targets)
{
    std::vector<Target> left;
    for (const Target &target : targets) {
        if (extensionOf(target).route == ExtensionRoutes::Route::byHand)
            left.push_back(target);
    }
    return left;
}

// Only the steps of the browsers concerned; with none installed, those of both kinds.
QString loadInstructions(const Installation &installation, const std::vector<Target> &targets,
                         bool noneInstalled)
{
    const bool firefox = noneInstalled || includesFirefox(targets);
    const bool chromium = noneInstalled || includesChromium(targets);
    QString text;
    if (chromium) {
        text += QStringLiteral("To connect a browser by hand, load Pelorin's extension once:\n"
                               "  1. open its extensions page (chrome://extensions, "
                               "brave://extensions, edge://extensions …)\n"
                               "  2. switch on “Developer mode”\n"
                               "  3. click “Load unpacked” and choose %1\n")
                    .arg(installation.extensionFolder());
    }
    if (firefox) {
        if (!text.isEmpty())
            text += u'\n';
        text += QStringLiteral(
                    "To connect Firefox, add Pelorin's extension once:\n"
                    "  1. open about:addons, click the gear button, “Install Add-on From File…”\n"
                    "  2. choose %1\n"
                    "The extension is not signed by Mozilla: release builds of Firefox refuse it. "
                    "Firefox ESR,\nDeveloper Edition and Nightly accept it once "
                    "xpinstall.signatures.required is false in about:config.\n")
                    .arg(installation.firefoxExtension());
    }
    return text;
}

QString stateName(NativeHostManifest::State state)
{
    switch (state) {
    case NativeHostManifest::State::missing:
        return QStringLiteral("missing");
    case NativeHostManifest::State::ours:
        return QStringLiteral("installed");
    case NativeHostManifest::State::pointsElsewhere:
        return QStringLiteral("pointsElsewhere");
    case NativeHostManifest::State::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

CommandResult install(const BridgeSetup &setup, const std::vector<Target> &targets, bool json)
{
    const Installation &installation = setup.installation();
    if (const auto problem = setup.missingHost())
        return CommandResult::failure(exitFailure, QStringLiteral("bridge: ") + *problem);
    QJsonArray entries;
    QString text;
    QStringList restart;
    for (const Target &target : targets) {
        if (const auto problem = setup.install(target))
            return CommandResult::failure(exitFailure, QStringLiteral("bridge: ") + *problem);
        const QString path = NativeHostManifest::pathIn(target.userDataDir, target.browser);
        const ExtensionRoutes::Located extension = extensionOf(target);
        entries.append(QJsonObject{
            {QStringLiteral("rawValue"), target.browser.rawValue()},
            {QStringLiteral("manifestPath"), path},
            {QStringLiteral("bridgeExecutable"), installation.bridgeExecutable()},
            {QStringLiteral("extensionFolder"), target.browser == BrowserKind::firefox
                                                    ? installation.firefoxExtension()
                                                    : installation.extensionFolder()},
            {QStringLiteral("extensionRoute"), ExtensionRoutes::routeName(extension.route)},
            {QStringLiteral("extensionPath"), extension.path}});
        text += QStringLiteral("%1: wrote %2\n").arg(target.browser.rawValue(), path);
        if (extension.route == ExtensionRoutes::Route::userExternal)
            text += QStringLiteral("%1: wrote %2\n").arg(target.browser.rawValue(), extension.path);
        if (extension.route != ExtensionRoutes::Route::byHand)
            restart << target.browser.displayName();
    }
    if (json)
        return CommandResult::success(toJsonText(QJsonDocument(entries)));
    if (targets.empty())
        text = QStringLiteral("No supported browser is installed.\n");
    text += QStringLiteral("The browsers start %1\n").arg(installation.bridgeExecutable());
    if (!restart.isEmpty()) {
        const QString last = restart.takeLast();
        const QString names =
            restart.isEmpty() ? last
                              : restart.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        text +=
            QStringLiteral("\nRestart %1 to finish: %2 Pelorin's extension as %3.\n")
                .arg(names,
                     restart.isEmpty() ? QStringLiteral("it adds") : QStringLiteral("each adds"),
                     restart.isEmpty() ? QStringLiteral("it starts")
                                       : QStringLiteral("they start"));
    }
    const std::vector<Target> left = byHand(targets);
    if (!left.empty() || targets.empty())
        text += u'\n' + loadInstructions(installation, left, targets.empty());
    return CommandResult::success(text.toUtf8());
}

CommandResult uninstall(const BridgeSetup &setup, const std::vector<Target> &targets, bool json)
{
    QJsonArray entries;
    QString text;
    for (const Target &target : targets) {
        const QString path = NativeHostManifest::pathIn(target.userDataDir, target.browser);
        const QString entryPath = ExtensionRoutes::userEntryPath(target.userDataDir);
        const BridgeSetup::Removal both = setup.uninstall(target);
        const auto removal = both.manifest;
        if (removal == NativeHostManifest::Removal::failed)
            return CommandResult::failure(exitFailure,
                                          QStringLiteral("bridge: cannot remove %1").arg(path));
        if (both.entry == ExtensionRoutes::Removal::failed)
            return CommandResult::failure(
                exitFailure, QStringLiteral("bridge: cannot remove %1").arg(entryPath));
        const bool removed = removal == NativeHostManifest::Removal::removed;
        const bool entryRemoved = both.entry == ExtensionRoutes::Removal::removed;
        QJsonObject entry{{QStringLiteral("rawValue"), target.browser.rawValue()},
                          {QStringLiteral("manifestPath"), path},
                          {QStringLiteral("removed"), removed}};
        if (ExtensionRoutes::readsUserEntries(target.browser)) {
            entry.insert(QStringLiteral("entryPath"), entryPath);
            entry.insert(QStringLiteral("entryRemoved"), entryRemoved);
        }
        entries.append(entry);
        if (entryRemoved)
            text += QStringLiteral("%1: removed %2\n").arg(target.browser.rawValue(), entryPath);
        else if (both.entry == ExtensionRoutes::Removal::notOurs)
            text += QStringLiteral("%1: kept %2 (it is not this copy's)\n")
                        .arg(target.browser.rawValue(), entryPath);
        switch (removal) {
        case NativeHostManifest::Removal::removed:
            text += QStringLiteral("%1: removed %2\n").arg(target.browser.rawValue(), path);
            break;
        case NativeHostManifest::Removal::notOurs:
            text += QStringLiteral("%1: kept %2 (it is not Pelorin's)\n")
                        .arg(target.browser.rawValue(), path);
            break;
        case NativeHostManifest::Removal::absent:
        case NativeHostManifest::Removal::failed:
            text += QStringLiteral("%1: nothing to remove\n").arg(target.browser.rawValue());
            break;
        }
    }
    return CommandResult::success(json ? toJsonText(QJsonDocument(entries)) : text.toUtf8());
}

CommandResult status(const BridgeSetup &setup, const Workspace &workspace,
                     const std::vector<Target> &targets, bool json)
{
    const std::vector<RunningApplication> applications = workspace.runningApplications();
    QJsonArray entries;
    QString text;
    std::vector<Target> handsNeeded;
    for (const Target &target : targets) {
        const BridgeSetup::Status status = setup.status(target, applications);
        const NativeHostManifest::Located &manifest = status.manifest;
        const BrowserConnection connection = status.connection(target.browser);
        entries.append(QJsonObject{
            {QStringLiteral("rawValue"), target.browser.rawValue()},
            {QStringLiteral("manifest"), stateName(manifest.state)},
            {QStringLiteral("manifestPath"), manifest.path},
            {QStringLiteral("extensionRoute"), ExtensionRoutes::routeName(status.extension.route)},
            {QStringLiteral("extensionPath"), status.extension.path},
            {QStringLiteral("running"), status.running},
            {QStringLiteral("connections"), double(status.connections)},
            {QStringLiteral("notAnswering"), double(status.notAnswering)},
            {QStringLiteral("whatIsLeft"), connection.whatIsLeft()}});
        QString state = connection.whatIsLeft();
        const BrowserConnection::Step step = connection.nextStep();
        if (step == BrowserConnection::Step::registerHost && !status.registered())
            state += QStringLiteral(" (host manifest %1: run “pelorin-ctl bridge install”)")
                         .arg(stateName(manifest.state));
        else if (step == BrowserConnection::Step::registerHost)
            state += QStringLiteral(" (run “pelorin-ctl bridge install”)");
        if (step == BrowserConnection::Step::loadExtension)
            handsNeeded.push_back(target);
        if (status.notAnswering > 0 && step == BrowserConnection::Step::none)
            state += QStringLiteral(" %1 bridge(s) not answering.").arg(status.notAnswering);
        text += QStringLiteral("%1: %2\n").arg(target.browser.rawValue(), state);
    }
    if (json)
        return CommandResult::success(toJsonText(QJsonDocument(entries)));
    if (targets.empty())
        text = QStringLiteral("No supported browser is installed.\n");
    // A folder someone else made, or a link, is never used: say so rather than "not connected".
    if (const auto refused = BridgeLocation::refusedDirectory())
        text += QStringLiteral("Bridge folder refused: %1\n").arg(*refused);
    if (!handsNeeded.empty())
        text += u'\n' + loadInstructions(setup.installation(), handsNeeded, false);
    return CommandResult::success(text.toUtf8());
}

} // namespace

CommandResult runBridge(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("bridge"));
    args.parser().addOption(
        {QStringLiteral("browser"), QStringLiteral("Only this browser."), QStringLiteral("RAW")});
    args.parser().addOption({QStringLiteral("data-dir"),
                             QStringLiteral("The browser's user-data folder."),
                             QStringLiteral("DIR")});
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const auto chosen = targets(services, args);
    if (const auto *error = std::get_if<QString>(&chosen))
        return CommandResult::failure(exitUsage, *error);
    const auto &list = std::get<std::vector<Target>>(chosen);

    // The copy of Pelorin this pelorin-ctl belongs to: installed, or the build tree.
    const BridgeSetup setup(Installation::ofRunningProgram());
    const QString action = args.positional().first();
    if (action == u"install")
        return install(setup, list, args.json());
    if (action == u"uninstall")
        return uninstall(setup, list, args.json());
    if (action == u"status")
        return status(setup, services.workspace(), list, args.json());
    return CommandResult::failure(exitUsage,
                                  QStringLiteral("bridge: expected install, uninstall or status"));
}

} // namespace pelorin::cli
