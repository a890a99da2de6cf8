#include "bridge/NativeHost.h"
#include "core/browsers/BrowserKind.h"
#include "platform/linux/bridge/FlatpakSandbox.h"
#include "platform/linux/desktop/LinuxWorkspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <cstdio>
#include <unistd.h>

namespace {

// The browser that started us: its executable is our parent's. Inside a sandbox the executable
// lies where the sandbox puts it, and the sandbox's application id names the browser instead
// (Flathub's are the browsers' bundle identifiers).
std::optional<pelorin::BrowserKind> launchingBrowser(const pelorin::FlatpakSandbox &sandbox)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(::getppid()));
    if (const auto bundleID = pelorin::LinuxWorkspace().bundleIDForExecutable(exe))
        return pelorin::BrowserKind::fromBundleID(*bundleID);
    return sandbox.appID ? pelorin::BrowserKind::fromBundleID(*sandbox.appID) : std::nullopt;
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
    const pelorin::FlatpakSandbox sandbox =
        pelorin::FlatpakSandbox::detect(QString::fromLatin1(pelorin::FlatpakSandbox::infoPath),
                                        QProcessEnvironment::systemEnvironment());
    if (!sandbox.problem.isEmpty())
        std::fprintf(stderr, "pelorin-bridge: in a sandbox that names no application: %s\n",
                     qUtf8Printable(sandbox.problem));
    std::optional<pelorin::BrowserKind> browser;
    if (const qsizetype option = arguments.indexOf(QStringLiteral("--browser"));
        option > 0 && option + 1 < arguments.size()) {
        browser = pelorin::BrowserKind::fromRawValue(arguments.at(option + 1));
    } else {
        browser = launchingBrowser(sandbox);
    }
    if (!browser || !browser->usesBridge()) {
        std::fputs("pelorin-bridge: not started by a supported browser\n", stderr);
        return 2;
    }
    pelorin::NativeHost host(STDIN_FILENO, STDOUT_FILENO, browser->rawValue(), sandbox);
    return host.run();
}
