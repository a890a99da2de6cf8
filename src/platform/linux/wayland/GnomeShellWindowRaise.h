#pragma once

#include "core/host/BrowserWindowRaise.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <optional>

namespace pelorin {

// Asks GNOME Shell to bring the browser's window to the front, through the shell extension we
// ship (data/gnome-shell): on Wayland the shell offers no program a way to raise another
// program's window. The extension picks the window by process (or by application id, for a
// browser in a sandbox) and title itself; the title and the application id only ever travel as
// D-Bus strings. Every call is asynchronous with a deadline, so the UI thread
// never waits on the shell. Main thread only.
class GnomeShellWindowRaise final : public QObject, public BrowserWindowRaise {
    Q_OBJECT

public:
    static constexpr auto extensionUuid = "window-raise@pelorin.org";
    static constexpr auto serviceName = "org.pelorin.ShellHelper";
    static constexpr auto objectPath = "/org/pelorin/ShellHelper";
    static constexpr auto interfaceName = "org.pelorin.ShellHelper";
    // A shell busy with an animation still answers in milliseconds; one that takes this long is
    // stuck, and the window would come forward too late to matter anyway.
    static constexpr int callMilliseconds = 1'000;
    // The extension's interface version this program ships and speaks.
    static constexpr uint currentVersion = 2;

    // `bus` is the session bus the shell serves; its answer to the first check arrives as
    // answeringChecked().
    explicit GnomeShellWindowRaise(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   QObject *parent = nullptr);

    // True once the request is on its way; the extension's answer says whether it found the
    // window (see lastRaise()). A browser named by its application id needs the extension's
    // second version, which the last check must have found.
    bool raise(const ActivatedWindow &window) override;

    // Whether the extension answered the last check; false until it first does. The shell loads
    // an extension installed or enabled during the session only in the next one, so until then
    // the user has to log out and in once. Checked again whenever the extension's bus name
    // appears or goes away.
    bool isAnswering() const { return answering_; }
    // Whether the extension the shell runs is older than the one installed: the shell keeps
    // running the one it loaded at login until the next.
    bool isOutdated() const { return answering_ && version_ < currentVersion; }
    // Asks the extension again; answeringChecked() tells the outcome.
    void checkAnswering();

    // The last raise sent, for tests; its reply holds the extension's `found`.
    std::optional<QDBusPendingCall> lastRaise() const { return lastRaise_; }

signals:
    void answeringChecked(bool answering);

private:
    QDBusConnection bus_;
    std::optional<QDBusPendingCall> lastRaise_;
    bool answering_ = false;
    uint version_ = 0; // the extension's, as the last check found it
    quint64 checks_ = 0;
};

} // namespace pelorin
