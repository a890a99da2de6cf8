#include "support/CtlProcess.h"

#include <QJsonObject>
#include <QProcess>

namespace pelorin::test {

CtlRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAllStandardOutput(),
                "timed out\n" + process.readAllStandardError()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QJsonArray tabsFailuresOf(const CtlRun &run, const QString &browserRawValue)
{
    QJsonArray failures;
    for (const QJsonValue &failure : run.json().object().value("failures").toArray()) {
        if (failure["browser"].toString() == browserRawValue)
            failures.append(failure);
    }
    return failures;
}

int tabsExitStatus(const CtlRun &run)
{
    return run.json().object().value("failures").toArray().isEmpty() ? 0 : 1;
}

QStringList unreadBrowsersOf(const CtlRun &run)
{
    QStringList browsers;
    for (const QByteArray &line : run.err.split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() > 2 && parts[0] == "pelorin-ctl")
            browsers << QString::fromUtf8(parts[1].trimmed());
    }
    return browsers;
}

int searchExitStatus(const CtlRun &run)
{
    return unreadBrowsersOf(run).isEmpty() ? 0 : 1;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(15'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
}

} // namespace pelorin::test
