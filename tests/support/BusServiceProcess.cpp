#include "support/BusServiceProcess.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>

namespace pelorin::test {

bool BusServiceProcess::start(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, const QDBusConnection &bus,
                              const QString &name, int milliseconds)
{
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5'000)) {
        error_ = program + QStringLiteral(" did not start: ") + process_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        process_.waitForReadyRead(50);
    }
    error_ = QStringLiteral("%1 did not take %2: %3")
                 .arg(program, name, QString::fromLocal8Bit(output().right(4'000)));
    stop();
    return false;
}

void BusServiceProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5'000)) {
        process_.kill();
        process_.waitForFinished(5'000);
    }
}

QByteArray BusServiceProcess::output()
{
    output_ += process_.readAll();
    return output_;
}

} // namespace pelorin::test
