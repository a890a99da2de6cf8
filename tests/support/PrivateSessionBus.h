#pragma once

#include <QProcess>
#include <QString>

namespace pelorin::test {

// A D-Bus session bus of the test's own, so that nothing reaches the user's session.
class PrivateSessionBus {
public:
    static bool isAvailable();

    PrivateSessionBus() = default;
    ~PrivateSessionBus() { stop(); }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False (see errorString()) when the bus did not come up within a few seconds.
    bool start();
    void stop();

    // For DBUS_SESSION_BUS_ADDRESS and QDBusConnection::connectToBus.
    QString address() const { return address_; }
    QString errorString() const { return error_; }

private:
    QProcess process_;
    QString address_;
    QString error_;
};

} // namespace pelorin::test
