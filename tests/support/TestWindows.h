#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace pelorin::test {

// One process with a plain top-level window for each title, as a browser with several windows
// is to a compositor. The process ends with the object.
class TestWindows {
public:
    TestWindows(const QProcessEnvironment &environment, const QStringList &titles);
    ~TestWindows();
    TestWindows(const TestWindows &) = delete;
    TestWindows &operator=(const TestWindows &) = delete;

    // False when the program did not start.
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processID() const { return process_.processId(); }
    // What the program printed, for a failure message.
    QString output();

private:
    QProcess process_;
};

} // namespace pelorin::test
