#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pelorin::test {

// A throw-away process: a copy of sleep(1) under a name the test chooses, in a folder of its own.
// Named as a browser's executable, it makes that browser count as running.
class DecoyProcess {
public:
    explicit DecoyProcess(const QString &name);
    ~DecoyProcess() { stop(); }
    DecoyProcess(const DecoyProcess &) = delete;
    DecoyProcess &operator=(const DecoyProcess &) = delete;

    void stop();
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString path() const { return path_; }
    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir dir_;
    QString path_;
    QProcess process_;
};

} // namespace pelorin::test
