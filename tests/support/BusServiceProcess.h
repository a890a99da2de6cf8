#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pelorin::test {

// A program that serves a name on a test's D-Bus, started by the test rather than by the bus:
// ready once it owns the name. Stopped with the object.
class BusServiceProcess {
public:
    BusServiceProcess() = default;
    ~BusServiceProcess() { stop(); }
    BusServiceProcess(const BusServiceProcess &) = delete;
    BusServiceProcess &operator=(const BusServiceProcess &) = delete;

    // False (see errorString()) when `program` did not own `name` on `bus` within `milliseconds`.
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, const QDBusConnection &bus,
               const QString &name, int milliseconds = 10'000);
    void stop();

    QString errorString() const { return error_; }
    // Everything it printed so far, both channels.
    QByteArray output();

private:
    QProcess process_;
    QByteArray output_;
    QString error_;
};

} // namespace pelorin::test
