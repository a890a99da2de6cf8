#pragma once

#include "platform/linux/bridge/BrowserBridge.h"
#include "support/HeadlessChromium.h"
#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>

namespace pelorin::test {

// Debian's Chromium with Pelorin's extension loaded and our native host registered in its
// profile, talking over a runtime folder of its own.
class BridgedChromium {
public:
    BridgedChromium(QString hostExecutable, QString extensionFolder);

    // Starts the browser; with `withExtension` false it runs without our extension.
    bool start(const QStringList &extraArguments = {}, bool withExtension = true,
               const QString &startURL = QStringLiteral("about:blank"));
    // Starts `profile`, another Chromium with a user data folder of its own, with our extension
    // and host talking over the same runtime folder as this one: a second profile at once.
    bool startProfile(HeadlessChromium &profile, const QStringList &extraArguments = {},
                      const QString &startURL = QStringLiteral("about:blank"));
    // Waits until `connections` profiles answer on the bridge.
    bool waitForBridge(qsizetype connections = 1);

    HeadlessChromium &chromium() { return chromium_; }
    BrowserBridge bridge(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        return BrowserBridge(BrowserKind::chromium, timeout);
    }
    QString firstSocket() const;

private:
    QString hostExecutable_;
    QString extensionFolder_;
    QTemporaryDir runtime_;
    ScopedEnvironment environment_;
    HeadlessChromium chromium_;
};

} // namespace pelorin::test
