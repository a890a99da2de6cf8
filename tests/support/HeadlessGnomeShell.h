#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace pelorin::test {

// A window as the shell lists it, with the names mutter knows its program by (empty when it
// has none).
struct ShellWindow {
    QString title;
    qint64 processID = 0;
    bool focused = false;
    QString sandboxedAppID = {};
    QString gtkApplicationID = {};
    QString wmClass = {};
};

// GNOME Shell as a headless Wayland compositor, with everything it needs of a session made up
// in a temporary folder: its own session bus, a second bus standing in for the system bus (the
// shell gives up without one), a home with the settings it reads (kept in a key file, not
// dconf), and the GNOME Shell extensions it is given, installed as system extensions and
// enabled. Beside them, always, the tests' own extension (tests/support/gnome-shell), through
// which windows() and focus() see and move the focus. The buses activate no services, so
// stopping it leaves nothing running. Works as root and as an ordinary user.
class HeadlessGnomeShell {
public:
    static constexpr auto windowListUuid = "window-list@test.pelorin.org";
    static constexpr auto windowListService = "org.pelorin.test.ShellWindows";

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
    // Starts GNOME's settings daemon for media keys and custom shortcuts on the shell's session
    // bus, with the shell's settings; returns once it serves, or false (see errorString()).
    bool startMediaKeys(int milliseconds = 10'000);
    static bool hasMediaKeys();

    // The shell's windows, menus and popups left out; nothing when the shell did not answer.
    std::optional<QList<ShellWindow>> windows() const;
    // Gives the keyboard to the one window titled `title`, as a click would.
    bool focus(const QString &title) const;

    // Absolute, so a client with another runtime folder still finds the compositor.
    QString waylandDisplay() const;
    QString runtimeDirectory() const;
    QString sessionBusAddress() const { return sessionBusAddress_; }
    // A connection of this process to the shell's session bus.
    QDBusConnection sessionBus() const;
    // What a client of the shell runs with: its display, runtime folder, session bus and the
    // desktop's name. Qt clients choose their platform themselves (Wayland).
    QProcessEnvironment clientEnvironment() const;
    // What the shell itself runs with: a client's, and the session's home and settings, so that
    // `gsettings` reads and writes what the shell and its daemons read.
    QProcessEnvironment sessionEnvironment() const;

    QString errorString() const { return error_; }
    // What the shell printed so far.
    QByteArray log() const;

private:
    QProcessEnvironment shellEnvironment() const;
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
    QProcess mediaKeys_;
    QString sessionBusAddress_;
    QString systemBusAddress_;
    QString connectionName_;
    QString error_;
};

} // namespace pelorin::test
