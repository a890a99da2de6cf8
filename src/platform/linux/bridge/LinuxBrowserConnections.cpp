#include "platform/linux/bridge/LinuxBrowserConnections.h"

#include "core/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace pelorin {

// The workspace is kept by reference and must outlive this object.
LinuxBrowserConnections::LinuxBrowserConnections(const Workspace &workspace,
                                                 QString configDirectory, Installation installation)
    : workspace_(workspace)
    , configDirectory_(std::move(configDirectory))
    , setup_(std::move(installation))
{
    // One survey at a time: a second one waits for the first instead of asking the bridges twice.
    pool_.setMaxThreadCount(1);
}

LinuxBrowserConnections::~LinuxBrowserConnections()
{
    // A survey task reaches workspace_ and setup_ through `this`, so it has to finish before the
    // members are destroyed.
    pool_.waitForDone();
}

QFuture<std::vector<BrowserConnection>> LinuxBrowserConnections::survey()
{
    // Finding the installed browsers reads desktop entries, which is main-thread work; asking
    // their bridges waits on sockets, which is not.
    std::vector<BridgeSetup::Target> targets =
        BridgeSetup::installedBrowsers(workspace_, configDirectory_);
    return QtConcurrent::run(&pool_, [this, targets = std::move(targets)] {
        const std::vector<RunningApplication> running = workspace_.runningApplications();
        std::vector<BrowserConnection> connections;
        connections.reserve(targets.size());
        for (const BridgeSetup::Target &target : targets) {
            const BridgeSetup::Status status = setup_.status(target, running);
            connections.push_back(status.connection(target.browser));
        }
        return connections;
    });
}

// Returns nothing on success, otherwise a text that says what went wrong.
std::optional<QString> LinuxBrowserConnections::registerHost(BrowserKind browser)
{
    const std::optional<QString> userDataDir =
        BridgeSetup::userDataDirectory(browser, configDirectory_, QDir::homePath());
    // A browser without a user data directory is turned down before anything is installed.
    if (!userDataDir)
        return QStringLiteral("%1 cannot run Pelorin's extension").arg(browser.displayName());
    std::optional<QString> problem = setup_.install({browser, *userDataDir});
    if (problem)
        LOG_ERROR(
            Log::app(),
            QStringLiteral("bridge register FAIL for %1: %2").arg(browser.rawValue(), *problem));
    else
        LOG_DEFAULT(Log::app(), QStringLiteral("bridge registered for %1").arg(browser.rawValue()));
    return problem;
}

QString LinuxBrowserConnections::extensionFolder() const
{
    return setup_.installation().extensionFolder();
}

std::optional<QString> LinuxBrowserConnections::browserProgram(BrowserKind browser)
{
    // The distributions' packages put a launcher named like the desktop entry on the path
    // (chromium, google-chrome, brave-browser …); it sets the flags the package wants.
    QStringList candidates;
    // completeBaseName cuts only the last suffix: "org.example.app.desktop" gives
    // "org.example.app", where baseName would give "org".
    if (const QString &entry = browser.desktopFile(); !entry.isEmpty())
        candidates << QFileInfo(entry).completeBaseName();
    candidates << browser.linuxExecutables();
    for (const QString &executable : std::as_const(candidates)) {
        // An absolute path is tested as it stands, without a search of PATH; if it is not
        // executable, the next candidate gets its turn.
        if (QDir::isAbsolutePath(executable)) {
            if (QFileInfo(executable).isExecutable())
                return executable;
            continue;
        }
        const QString found = QStandardPaths::findExecutable(executable);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

bool LinuxBrowserConnections::openExtensionsPage(BrowserKind browser)
{
    // A running browser hands the page to its open window; one that is not running starts.
    const std::optional<QString> program = browserProgram(browser);
    const QString page = browser == BrowserKind::firefox ? QStringLiteral("about:addons")
                                                         : QStringLiteral("chrome://extensions/");
    // The first test keeps an empty `program` from being dereferenced. Success means that the
    // process started, not that the page is showing.
    if (!program || !QProcess::startDetached(*program, {page})) {
        LOG_ERROR(
            Log::app(),
            QStringLiteral("could not open the extensions page of %1").arg(browser.rawValue()));
        return false;
    }
    return true;
}

} // namespace pelorin
