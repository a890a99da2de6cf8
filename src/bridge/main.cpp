#include "bridge/NativeHost.h"
#include "core/browsers/BrowserKind.h"
#include "platform/linux/desktop/LinuxWorkspace.h"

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

// Started by the browser: the Chromium family passes the extension's origin, Firefox the path of
// our registration and the extension's add-on id. The browser has already checked that the
// extension may start us, so the arguments only matter for `--browser RAW`, which names the browser
// explicitly (for a manual run); otherwise our parent process names it.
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
