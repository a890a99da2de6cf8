#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace pelorin::test {

bool XvfbServer::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

XvfbServer::~XvfbServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
}

bool XvfbServer::start()
{
    // With -displayfd the server picks a free display and writes its number once it accepts
    // connections, so parallel test programs never collide. Without -noreset the server resets,
    // refusing connections for a moment, whenever its last client leaves.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("Xvfb did not start: ") + process_.errorString();
        return false;
    }
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (process_.waitForReadyRead(int(deadline.remainingTime())))
            output += process_.readAllStandardOutput();
        else if (process_.state() == QProcess::NotRunning)
            break;
    }
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        error_ = QStringLiteral("Xvfb gave no display number: ") +
                 QString::fromLocal8Bit(process_.readAllStandardError());
        return false;
    }
    display_ = QStringLiteral(":%1").arg(number);
    return true;
}

int XvfbServer::run(const QString &program, const QStringList &arguments) const
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

int XvfbServer::pressKeys(const QStringList &keys) const
{
    return run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

} // namespace pelorin::test
