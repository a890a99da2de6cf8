#pragma once

#include "core/browsers/BrowserKind.h"
#include "platform/linux/BridgeLocation.h"
#include "platform/linux/BridgeSnapshot.h"

#include <QJsonObject>
#include <chrono>
#include <variant>

namespace pelorin {

struct BridgeError {
    enum class Kind { notConnected, timedOut, connectionLost, badAnswer, refusedByBrowser };
    Kind kind;
    QString message;
};

// The app's side of the browser bridge for one browser: every live native-host socket of that
// browser (one per profile). Blocking; call it off the main thread.
class BrowserBridge {
public:
    // An unanswered request fails after this long, like an unanswered Apple event.
    static constexpr std::chrono::seconds defaultTimeout{120};

    explicit BrowserBridge(BrowserKind browser, std::chrono::milliseconds timeout = defaultTimeout);

    // Every normal window of every connected profile, front to back by focus recency; each with
    // its tabs in tab-strip order.
    std::variant<QList<BridgeWindow>, BridgeError> windows() const;

    std::optional<BridgeError> activateTab(const QString &socketPath, qint64 windowId,
                                           qint64 tabId) const;
    std::optional<BridgeError> focusWindow(const QString &socketPath, qint64 windowId) const;

    struct Opened {
        qint64 windowId = 0;
        qint64 tabId = 0;
    };
    // Opens a URL in a new window, or in a new background tab of a window.
    std::variant<Opened, BridgeError> openWindow(const QString &socketPath,
                                                 const QString &url) const;
    std::variant<Opened, BridgeError> openTab(const QString &socketPath, qint64 windowId,
                                              const QString &url) const;
    std::optional<BridgeError> closeTab(const QString &socketPath, qint64 tabId) const;

    // The sockets answering now; sockets left behind by hosts that have gone are removed.
    QStringList liveSockets() const;

    // Parses a `windows` answer; malformed entries are left out.
    static QList<BridgeWindow> parseWindows(const QJsonObject &answer, const QString &socketPath);

private:
    std::vector<BridgeLocation::Entry> socketsInOrder() const;
    static void removeIfStale(const BridgeLocation::Entry &entry);
    std::variant<QJsonObject, BridgeError> ask(const QString &socketPath,
                                               const QJsonObject &request) const;
    std::optional<BridgeError> command(const QString &socketPath, const QJsonObject &request) const;
    std::variant<Opened, BridgeError> open(const QString &socketPath,
                                           const QJsonObject &request) const;

    BrowserKind browser_;
    std::chrono::milliseconds timeout_;
};

} // namespace pelorin
