#pragma once

#include <QByteArray>
#include <QJsonArray>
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

// Of a `tabs --json` run, the failures that name one browser. Any browser that could not be read
// fails the command, another program's browser running on this machine (and connected to no
// bridge of the test's) too: a test of one browser checks that browser's part, and the exit
// status against the whole with tabsExitStatus().
QJsonArray tabsFailuresOf(const CtlRun &run, const QString &browserRawValue);
// The exit status `tabs` owes its output: 1 when any browser is missing from it, else 0.
int tabsExitStatus(const CtlRun &run);
// The same for `search`, whose output names no failure: the browsers its stderr names as
// unreadable ("pelorin-ctl: <browser>: …"), and the status it owes them.
QStringList unreadBrowsersOf(const CtlRun &run);
int searchExitStatus(const CtlRun &run);

// Asks a process to end (SIGTERM), kills it when it has not within 15 s, and waits for it.
void stopProcess(QProcess &process);

} // namespace pelorin::test
