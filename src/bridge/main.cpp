#include "bridge/NativeHost.h"
#include "core/browsers/BrowserKind.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace {

// The browser that started us: its executable is our parent's.
std::optional<pelorin::BrowserKind> launchingBrowser()
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(::getppid()));
    const auto bundleID = pelorin::LinuxWorkspace().bundleIDForExecutable(exe);
    return bundleID ? pelorin::BrowserKind::fromBundleID(*bundleID) : std::nullopt;
}

} // namespace

// Started by the browser with the extension's origin as its argument; `--browser RAW` names the
// browser explicitly (for a manual run).
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    std::optional<pelorin::BrowserKind> browser;
    if (const qsizetype option = arguments.indexOf(QStringLiteral("--browser"));
        option > 0 && option + 1 < arguments.size()) {
        browser = pelorin::BrowserKind::fromRawValue(arguments.at(option + 1));
    } else {
        browser = launchingBrowser();
    }
    if (!browser || !browser->usesBridge()) {
        std::fputs("pelorin-bridge: not started by a supported browser\n", stderr);
        return 2;
    }
    pelorin::NativeHost host(STDIN_FILENO, STDOUT_FILENO, browser->rawValue());
    return host.run();
}
