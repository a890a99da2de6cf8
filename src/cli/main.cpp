#include "cli/Command.h"
#include "core/Log.h"
#include "platform/linux/LinuxHost.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

QByteArray usage()
{
    QByteArray text = "usage: pelorin-ctl [--verbose] COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const pelorin::cli::Command &command : pelorin::cli::commands())
        text += "  " + command.synopsis.toUtf8() + '\n';
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.removeAll(QStringLiteral("--verbose")) > 0)
        pelorin::Log::enableAll();
    if (arguments.isEmpty() || arguments.first() == u"--help" || arguments.first() == u"help") {
        std::fputs(usage().constData(), arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? pelorin::cli::exitUsage : 0;
    }

    pelorin::LinuxHost host;
    const QString name = arguments.takeFirst();
    for (const pelorin::cli::Command &command : pelorin::cli::commands()) {
        if (command.name != name)
            continue;
        const pelorin::cli::CommandResult result = command.run(arguments);
        std::fwrite(result.out.constData(), 1, result.out.size(), stdout);
        std::fwrite(result.err.constData(), 1, result.err.size(), stderr);
        return result.exitCode;
    }
    std::fprintf(stderr, "pelorin-ctl: unknown command “%s”\n\n%s", qPrintable(name),
                 usage().constData());
    return pelorin::cli::exitUsage;
}
