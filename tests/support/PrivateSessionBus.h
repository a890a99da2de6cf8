#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace pelorin::test {

// A D-Bus session bus of the test's own, so that nothing reaches the user's session.
class PrivateSessionBus {
public:
    static bool isAvailable();

    enum class Activation {
        // The bus starts the services installed on the machine when they are first called, as a
        // desktop's session bus does.
        installedServices,
        // The bus starts nothing of the machine's: only the services the test starts itself, and
        // those in the service folder given, are on it.
        none,
    };

    // `serviceFolder`: with Activation::none, a folder of the test's own .service files.
    explicit PrivateSessionBus(Activation activation = Activation::installedServices,
                               QString serviceFolder = {})
        : activation_(activation)
        , serviceFolder_(std::move(serviceFolder))
    {
    }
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
    Activation activation_;
    QString serviceFolder_;
    std::unique_ptr<QTemporaryDir> configFolder_;
    QProcess process_;
    QString address_;
    QString error_;
};

} // namespace pelorin::test
