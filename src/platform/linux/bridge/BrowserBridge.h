#pragma once

#include "core/browsers/BrowserKind.h"
#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeWindow.h"

#include <QJsonObject>
#include <chrono>
#include <variant>

namespace pelorin {

struct BridgeError {
    // `gone`: what the request names is no longer there (a closed tab, a host that has quit).
    enum class Kind { notConnected, timedOut, connectionLost, badAnswer, refusedByBrowser, gone };
    Kind kind;
    QString message;
};

// How long the bridge waits for the browser, from connecting to the last byte of the answer.
struct BridgeTimeouts {
    // A listing is what the panel waits for: a profile that does not answer by then is left out.
    std::chrono::milliseconds listing = std::chrono::seconds(5);
    // Commands may make the browser load a page or raise a window, which can take longer.
    std::chrono::milliseconds command = std::chrono::seconds(30);
};

// The window an `activate` request brought forward.
struct BridgeActivation {
    BridgeWindowID window;
    // The title of the window's active tab: the activated one.
    QString title;
    // The browser's process, as its native host knows it; nothing for a browser in a sandbox,
    // which has an application id instead.
    std::optional<qint64> browserPid;
    std::optional<QString> browserAppID;
    // How long the browser itself took to select the tab and focus its window.
    std::optional<double> browserMilliseconds;
};

// How a tab opened by BrowserBridge::openTab starts.
struct BridgeTabOpening {
    bool pinned = false;
    bool muted = false;
};

// What a `close` request found.
enum class BridgeClosed {
    closed,
    alreadyGone, // the tab was no longer open: closed all the same
};

// The app's side of the browser bridge for one browser: every live native-host socket of that
// browser (one per profile). Blocking; call it off the main thread.
class BrowserBridge {
public:
    explicit BrowserBridge(BrowserKind browser, BridgeTimeouts timeouts = {});
    // One deadline for listings and commands alike.
    BrowserBridge(BrowserKind browser, std::chrono::milliseconds timeout);

    // Every normal window of every profile that answers, front to back by focus recency; each
    // with its tabs in tab-strip order. All profiles are asked at once, within one listing
    // deadline; a profile that fails is left out, and the listing fails only when all do.
    std::variant<QList<BridgeWindow>, BridgeError> windows() const;

    // Selects the tab in the profile behind `hostPid` and focuses its window: one connection, one
    // request. Fails with `gone` when that host or the tab is no longer there.
    std::variant<BridgeActivation, BridgeError> activate(qint64 hostPid, qint64 tabId) const;
    // Closes the tab in the profile behind `hostPid`: one connection, one request, within the
    // command deadline. Fails with `gone` when that host is no longer there.
    std::variant<BridgeClosed, BridgeError> close(qint64 hostPid, qint64 tabId) const;

    // What scripts do to a browser's windows and tabs.
    std::optional<BridgeError> activateTab(const QString &socketPath, qint64 windowId,
                                           qint64 tabId) const;
    std::optional<BridgeError> focusWindow(const QString &socketPath, qint64 windowId) const;

    struct Opened {
        qint64 windowId = 0;
        qint64 tabId = 0;
    };
    // Opens a URL in a new window, or in a new background tab of a window. Pelorin itself opens
    // nothing; the tests and benchmarks fill browsers this way, Firefox having no other door
    // they can use.
    std::variant<Opened, BridgeError> openWindow(const QString &socketPath,
                                                 const QString &url) const;
    std::variant<Opened, BridgeError> openTab(const QString &socketPath, qint64 windowId,
                                              const QString &url, BridgeTabOpening as = {}) const;

    struct Probe {
        QStringList answering;
        // Hosts that are there but did not answer a ping in time (stopped or stuck).
        QStringList notAnswering;
    };
    // Pings every host; sockets left behind by hosts that have gone are removed.
    Probe probe() const;

private:
    // Parses a `windows` answer from `host`; malformed entries are left out.
    static QList<BridgeWindow> parseWindows(const QJsonObject &answer,
                                            const BridgeLocation::Entry &host);

    struct Answer {
        std::variant<QJsonObject, BridgeError> result;
        bool nobodyListening = false; // no host behind the socket: it may be stale
    };
    std::vector<BridgeLocation::Entry> socketsInOrder() const;
    static void removeIfStale(const BridgeLocation::Entry &entry);
    // Sends `request` to every socket at once and collects the answers within one deadline.
    static std::vector<Answer> askAll(const QStringList &socketPaths, const QJsonObject &request,
                                      std::chrono::milliseconds timeout);
    std::variant<QJsonObject, BridgeError> ask(const QString &socketPath,
                                               const QJsonObject &request) const;
    std::optional<BridgeError> command(const QString &socketPath, const QJsonObject &request) const;
    // Asks the host behind `hostPid` alone; `gone` when it is no longer there.
    std::variant<QJsonObject, BridgeError> askHost(qint64 hostPid,
                                                   const QJsonObject &request) const;
    std::variant<Opened, BridgeError> open(const QString &socketPath,
                                           const QJsonObject &request) const;

    BrowserKind browser_;
    BridgeTimeouts timeouts_;
};

} // namespace pelorin
