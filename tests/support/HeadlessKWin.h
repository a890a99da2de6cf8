#pragma once

#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace pelorin::test {

// KWin of Plasma 5.27 on its virtual backend, with a session bus, a home and a runtime folder
// of its own. Its binary carries a file capability that containers refuse to execute, so a
// plain copy of it runs. The screen locker is off: nothing locks the session mid-test.
class HeadlessKWin {
public:
    static bool isAvailable();

    // `activation`: whether the session bus starts installed services on demand.
    explicit HeadlessKWin(
        PrivateSessionBus::Activation activation = PrivateSessionBus::Activation::installedServices)
        : bus_(activation)
    {
    }
    ~HeadlessKWin() { stop(); }
    HeadlessKWin(const HeadlessKWin &) = delete;
    HeadlessKWin &operator=(const HeadlessKWin &) = delete;

    // False (see errorString()) when KWin did not take its bus name and socket within seconds.
    bool start();
    void stop();

    QString errorString() const { return error_; }
    QString runtimeDir() const
    {
        return folder_ ? folder_->filePath(QStringLiteral("run")) : QString();
    }
    // KWin's HOME, where its configuration is.
    QString home() const { return folder_ ? folder_->filePath(QStringLiteral("home")) : QString(); }
    // WAYLAND_DISPLAY, a name in the runtime folder.
    QString waylandDisplay() const { return QStringLiteral("kwin-test"); }
    QString busAddress() const { return bus_.address(); }
    // A connection of the test's own to KWin's bus.
    QDBusConnection bus() const;
    // This process's environment with the session's variables, for KWin's clients.
    QProcessEnvironment clientEnvironment() const;

    // Runs `expression` in a KWin script and returns its value as JSON text; nothing when the
    // script did not run or printed nothing within seconds. Scripts print to KWin's output.
    std::optional<QString> evaluate(const QString &expression);

private:
    std::unique_ptr<QTemporaryDir> folder_;
    PrivateSessionBus bus_;
    QProcess process_;
    QString connectionName_;
    QByteArray output_;
    int scripts_ = 0;
    QString error_;
};

} // namespace pelorin::test
