#pragma once

#include "platform/linux/bridge/BrowserBridge.h"
#include "support/ScopedEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pelorin::test {

// Debian's Firefox ESR, headless, in a throw-away home of its own with one profile where Firefox
// keeps them (~/.mozilla/firefox/): Pelorin's packed extension installed into the profile
// (unsigned, so the profile's prefs allow it) and our native host registered in that home. The
// bridge talks over a runtime folder of this object's.
class HeadlessFirefox {
public:
    static constexpr const char *executable = "/usr/bin/firefox-esr";

    static bool isAvailable();

    HeadlessFirefox(QString hostExecutable, QString extensionPackage);
    ~HeadlessFirefox();
    HeadlessFirefox(const HeadlessFirefox &) = delete;
    HeadlessFirefox &operator=(const HeadlessFirefox &) = delete;

    // Headless by default; headful it shows its windows on the display of DISPLAY.
    void setHeadless(bool headless) { headless_ = headless; }
    // Prepares the profile and starts the browser on `urls`. False (see errorString()) when it
    // could not be prepared or did not start.
    bool start(const QStringList &urls);
    // Waits until the extension's host answers on the bridge: false after 60 s or when Firefox
    // exits.
    bool waitForBridge();
    // Asks the browser to quit, and kills it if it has not gone after a grace period.
    void stop();

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    qint64 processId() const { return process_.processId(); }
    QString home() const { return home_.path(); }
    QString profile() const { return profile_; }
    QString errorString() const { return error_; }

    BrowserBridge bridge(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        return BrowserBridge(BrowserKind::firefox, timeout);
    }
    QString firstSocket() const;

private:
    bool prepareProfile();

    QString hostExecutable_;
    QString extensionPackage_;
    QTemporaryDir home_;
    QString profile_;
    QTemporaryDir runtime_;
    ScopedEnvironment environment_;
    QProcess process_;
    QString error_;
    bool headless_ = true;
};

} // namespace pelorin::test
