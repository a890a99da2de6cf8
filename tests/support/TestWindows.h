#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace pelorin::test {

// One process with a plain top-level window for each title, as a browser with several windows
// is to a compositor, the last one asking for the focus. The process ends with the object.
class TestWindows {
public:
    // `appID`, when given, names the windows' program (a Wayland app id, an X11 class) as a
    // sandboxed browser's are named.
    TestWindows(const QProcessEnvironment &environment, const QStringList &titles,
                const QString &appID = {});
    ~TestWindows();
    TestWindows(const TestWindows &) = delete;
    TestWindows &operator=(const TestWindows &) = delete;

    // False when the program did not start.
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processID() const { return process_.processId(); }
    // Whether one of its windows is on screen.
    bool shown();
    // The title of its window that last got the keyboard, as the program saw it; empty before
    // any did and once none has it.
    QString focused();
    // What the program printed, for a failure message.
    QString output();

private:
    QStringList linesStartingWith(const QByteArray &prefix);

    QProcess process_;
    QByteArray output_;
};

} // namespace pelorin::test
