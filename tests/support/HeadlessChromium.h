#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pelorin::test {

// Debian's Chromium, started headless with a throw-away profile. The executable is called
// directly: the /usr/bin wrapper adds flags of its own.
class HeadlessChromium {
public:
    static constexpr const char *executable = "/usr/lib/chromium/chromium";

    static bool isAvailable();

    HeadlessChromium();
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium &) = delete;
    HeadlessChromium &operator=(const HeadlessChromium &) = delete;

    // Starts the browser and waits until its DevTools port is open. `userDataDir` defaults to a
    // temporary folder owned by this object. Returns false (see errorString()) when it did not
    // start.
    bool start(const QStringList &extraArguments = {}, const QString &userDataDir = {},
               const QString &startURL = QStringLiteral("about:blank"));
    // Asks the browser to quit, and kills it if it has not gone after a grace period.
    void stop();

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    qint64 processId() const { return process_.processId(); }
    QString userDataDir() const { return userDataDir_; }
    int devToolsPort() const { return devToolsPort_; }
    // The browser target's WebSocket path ("/devtools/browser/…").
    QString devToolsBrowserPath() const { return devToolsBrowserPath_; }
    QString errorString() const { return error_; }

    // Headful runs need a display (Xvfb); window focus and raising only work there.
    void setHeadless(bool headless) { headless_ = headless; }

    // The flags every test start needs on this machine.
    static QStringList standardArguments(bool headless = true);

private:
    QTemporaryDir ownDataDir_;
    QString userDataDir_;
    QProcess process_;
    int devToolsPort_ = 0;
    QString devToolsBrowserPath_;
    bool headless_ = true;
    QString error_;
};

} // namespace pelorin::test
