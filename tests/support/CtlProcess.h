#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QStringList>

class QProcess;

namespace pelorin::test {

// One run of a command-line program of ours, to the end.
struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool crashed = false;

    QJsonDocument json() const { return QJsonDocument::fromJson(out); }
};

CtlRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 60'000);

// Asks a process to end (SIGTERM), kills it when it has not within 15 s, and waits for it.
void stopProcess(QProcess &process);

} // namespace pelorin::test
