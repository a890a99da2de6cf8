#include "app/AppDelegate.h"
#include "core/Log.h"
#include "platform/linux/desktop/DesktopSession.h"

#include <QApplication>
#include <cstdio>

// pelorin [--verbose] [--toggle | --show | --settings]
int main(int argc, char *argv[])
{
    pelorin::DesktopSession::preferNativePlatform();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    if (arguments.contains(QStringLiteral("--verbose")))
        pelorin::Log::enableAll();
    using Command = pelorin::SingleInstance::Command;
    Command command = Command::activate;
    for (const Command asked : {Command::toggle, Command::show, Command::settings}) {
        if (arguments.contains(QStringLiteral("--") + pelorin::SingleInstance::commandName(asked)))
            command = asked;
    }

    pelorin::ApplicationServices services;
    pelorin::AppDelegate delegate(services);
    if (delegate.enforceSingleInstance(command)) {
        // A desktop shortcut that reached nothing must fail visibly, with its reason.
        const QString failure = delegate.handOverFailure();
        if (failure.isEmpty())
            return 0;
        std::fprintf(stderr, "pelorin: %s\n", failure.toLocal8Bit().constData());
        return 1;
    }
    delegate.applicationDidFinishLaunching(command);
    return QApplication::exec();
}
