#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace pelorin::test {

// GNOME Shell as a headless Wayland compositor, with everything it needs of a session made up
// in a temporary folder: its own session bus, a second bus standing in for the system bus (the
// shell gives up without one), a home with the settings it reads (kept in a key file, not
// dconf), and the GNOME Shell extensions it is given, installed as system extensions and
// enabled. The buses activate no services, so stopping it leaves nothing running. Works as root
// and as an ordinary user.
class HeadlessGnomeShell {
public:
    // gnome-shell and dbus-daemon are installed.
    static bool isAvailable();

    // `extensions`: uuid → the extension's folder, copied in before the shell starts.
    explicit HeadlessGnomeShell(QMap<QString, QString> extensions = {});
    ~HeadlessGnomeShell();
    HeadlessGnomeShell(const HeadlessGnomeShell &) = delete;
    HeadlessGnomeShell &operator=(const HeadlessGnomeShell &) = delete;

    // Returns once the shell has started, enabled every extension and closed the overview it
    // starts on (so a new window gets the keyboard), or false (see errorString()) after at most
    // `milliseconds`.
    bool start(int milliseconds = 30'000);
    // Ends the shell, then its buses; waits for each, killing what does not end in time.
    void stop();

    // Absolute, so a client with another runtime folder still finds the compositor.
    QString waylandDisplay() const;
    QString runtimeDirectory() const;
    QString sessionBusAddress() const { return sessionBusAddress_; }
    // A connection of this process to the shell's session bus.
    QDBusConnection sessionBus() const;
    // What a client of the shell runs with: its display, runtime folder and session bus. Qt
    // clients choose their platform themselves (Wayland).
    QProcessEnvironment clientEnvironment() const;

    QString errorString() const { return error_; }
    // What the shell printed so far.
    QByteArray log() const;

private:
    bool startBus(QProcess &bus, const QString &name, QString &address);
    bool writeSession();
    bool waitUntilReady(int milliseconds);
    bool hideOverview(const QDBusConnection &bus, QDeadlineTimer deadline);
    bool fail(const QString &error);

    QMap<QString, QString> extensions_;
    QTemporaryDir folder_;
    QProcess sessionBusDaemon_;
    QProcess systemBusDaemon_;
    QProcess shell_;
    QString sessionBusAddress_;
    QString systemBusAddress_;
    QString connectionName_;
    QString error_;
};

} // namespace pelorin::test
