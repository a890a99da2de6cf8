#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace pelorin::test {

// A sway of the test's own on wlroots' headless backend: no screen, no input devices, software
// rendering, a runtime folder of its own, no Xwayland. sway refuses to run as root: see
// UnprivilegedRerun.
class HeadlessSway {
public:
    static bool isAvailable();

    HeadlessSway() = default;
    ~HeadlessSway() { stop(); }
    HeadlessSway(const HeadlessSway &) = delete;
    HeadlessSway &operator=(const HeadlessSway &) = delete;

    // False (see errorString()) when sway did not listen on both its sockets within seconds.
    // `configuration` is added to the test's own lines of sway's configuration.
    bool start(const QByteArray &configuration = {});
    // Stops sway, and with it its clients' connections.
    void stop();

    QString errorString() const { return error_; }
    QString runtimeDir() const { return runtime_ ? runtime_->path() : QString(); }
    // WAYLAND_DISPLAY, a name in the runtime folder.
    QString waylandDisplay() const { return waylandDisplay_; }
    // SWAYSOCK
    QString socketPath() const { return socketPath_; }
    // This process's environment with sway's variables, for its clients; Qt clients go native.
    QProcessEnvironment clientEnvironment() const;

    // sway's window tree (get_tree), or an empty object when sway did not answer in time.
    QJsonObject tree() const;
    // Runs a sway command; false when sway refused it or did not answer.
    bool command(const QByteArray &command) const;
    // The con_id of the focused container, from the tree.
    std::optional<qint64> focusedId() const;

private:
    std::unique_ptr<QTemporaryDir> runtime_;
    QProcess process_;
    QString waylandDisplay_;
    QString socketPath_;
    QString error_;
};

} // namespace pelorin::test
