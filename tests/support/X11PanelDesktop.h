#pragma once

#include "support/ScopedEnvironment.h"
#include "support/XvfbServer.h"

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace pelorin::test {

// A real X display with openbox and tint2's tray, and Pelorin on it, driven from outside with
// synthesized input as a user would drive it: what the panel's end-to-end tests share. The
// environment of this process points at the display and a configuration folder of its own while
// the object lives, so browsers started meanwhile show their windows there too.
class X11PanelDesktop {
public:
    static bool isAvailable() { return XvfbServer::isAvailable(); }

    X11PanelDesktop() = default;
    // Quits the application and writes its output to `logFile` when one was set.
    ~X11PanelDesktop();
    X11PanelDesktop(const X11PanelDesktop &) = delete;
    X11PanelDesktop &operator=(const X11PanelDesktop &) = delete;

    // The display, the window manager and the tray, ready; false with errorString() otherwise.
    bool start();
    QString errorString() const { return error_; }
    // Where XDG_CONFIG_HOME points: Pelorin's settings are under Pelorin/Pelorin.conf.
    QString configFolder() const { return config_.path(); }
    QString settingsFile() const
    {
        return config_.filePath(QStringLiteral("Pelorin/Pelorin.conf"));
    }

    // Starts `program` (Pelorin) with its output gathered; the destructor writes it to `logFile`.
    void startApp(const QString &program, const QStringList &arguments, const QString &logFile);
    QProcess &app() { return app_; }
    // What the application has printed so far.
    const QByteArray &appOutput() const { return appOutput_; }
    qsizetype timesLogged(const QString &text) const;
    bool appLogged(const QString &text) const { return timesLogged(text) > 0; }

    // Waits for `condition`, reading the application's output meanwhile.
    bool waitUntil(const std::function<bool()> &condition, int milliseconds = 20'000);

    // Presses the default hotkey and waits until the panel is shown, has the keyboard and has
    // asked the window manager for it: from then on, as after any showing a user sees, another
    // window taking the focus hides it.
    bool showPanelWithHotkey();

    static void xdotool(const QStringList &arguments);
    static QString activeWindow();
    static QString activeWindowName();
    // The visible window with this name (or other `field` of xdotool's search) whose size fits:
    // the tray icon's window bears the application's name too.
    static QString findWindow(const QString &name, const std::function<bool(QSize)> &fits,
                              const QString &field = QStringLiteral("--name"));
    static QString windowOfSize(const QString &name, QSize wanted);
    // The identifiers of the visible windows of this class name.
    static QStringList visibleWindows(const QString &className);
    // Pelorin's window of an icon's size: its icon in tint2's tray.
    static QString trayIconWindow();
    static bool panelIsVisible();
    // The whole screen to `file` (PNG).
    static void screenshot(const QString &file);

private:
    XvfbServer xvfb_;
    QTemporaryDir config_;
    ScopedEnvironment environment_;
    QProcess windowManager_;
    QProcess tray_;
    QProcess app_;
    QByteArray appOutput_;
    QString logFile_;
    QString error_;
};

} // namespace pelorin::test
