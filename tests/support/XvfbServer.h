#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace pelorin::test {

// A private X server for one test program, on a display number it picks itself.
class XvfbServer {
public:
    static bool isAvailable();

    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // False (see errorString()) when the server did not come up.
    bool start();
    // ":N"
    QString display() const { return display_; }
    QString errorString() const { return error_; }

    // Runs a program with DISPLAY pointing here; returns its exit status (-1 when it did not run).
    int run(const QString &program, const QStringList &arguments) const;
    // `xdotool key KEYS…`
    int pressKeys(const QStringList &keys) const;

private:
    QProcess process_;
    QString display_;
    QString error_;
};

} // namespace pelorin::test
