#include "cli/Command.h"
#include "cli/LargePageHeap.h"
#include "core/Log.h"
#include "platform/linux/LinuxServices.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace {

QByteArray usage(const std::vector<pelorin::cli::Command> &commands)
{
    QByteArray text = "usage: pelorin-ctl [--verbose] COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const pelorin::cli::Command &command : commands)
        text += "  " + command.synopsis.toUtf8() + '\n';
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    pelorin::cli::useLargePageHeap();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.removeAll(QStringLiteral("--verbose")) > 0)
        pelorin::Log::enableAll();

    // Built for the commands that use them only: `rank` and `match` start faster without.
    std::optional<pelorin::LinuxServices> services;
    const std::vector<pelorin::cli::Command> commands =
        pelorin::cli::commands([&services]() -> pelorin::LinuxServices & {
            // The command line reads the settings and never changes or repairs them.
            if (!services)
                services.emplace(pelorin::LinuxServices::Options{
                    .settings = pelorin::LinuxUserDefaults::Access::readOnly});
            return *services;
        });
    if (arguments.isEmpty() || arguments.first() == u"--help" || arguments.first() == u"help") {
        std::fputs(usage(commands).constData(), arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? pelorin::cli::exitUsage : 0;
    }

    const QString name = arguments.takeFirst();
    for (const pelorin::cli::Command &command : commands) {
        if (command.name != name)
            continue;
        const pelorin::cli::CommandResult result = command.run(arguments);
        std::fwrite(result.out.constData(), 1, result.out.size(), stdout);
        std::fwrite(result.err.constData(), 1, result.err.size(), stderr);
        return result.exitCode;
    }
    std::fprintf(stderr, "pelorin-ctl: unknown command “%s”\n\n%s", qPrintable(name),
                 usage(commands).constData());
    return pelorin::cli::exitUsage;
}
