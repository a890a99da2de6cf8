#include "core/Log.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (QApplication::arguments().contains(QStringLiteral("--verbose")))
        pelorin::Log::enableAll();

    pelorin::LinuxServices services({});
    LOG_DEFAULT(pelorin::Log::app(), QStringLiteral("Pelorin started"));
    return QApplication::exec();
}
