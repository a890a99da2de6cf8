#include "platform/linux/BrowserBridge.h"

#include "platform/linux/BridgeFrame.h"
#include "platform/linux/BridgeLocation.h"
#include "platform/linux/UnixSocket.h"

#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <cerrno>
#include <csignal>

namespace pelorin {

namespace {

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

BrowserBridge::BrowserBridge(BrowserKind browser, std::chrono::milliseconds timeout)
    : browser_(browser)
    , timeout_(timeout)
{
}

std::vector<BridgeLocation::Entry> BrowserBridge::socketsInOrder() const
{
    std::vector<BridgeLocation::Entry> entries = BridgeLocation::sockets(browser_.rawValue());
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.hostPid < b.hostPid; });
    return entries;
}

// A socket nobody answers on, left by a host that has gone, is removed.
void BrowserBridge::removeIfStale(const BridgeLocation::Entry &entry)
{
    if (!processExists(entry.hostPid))
        QFile::remove(entry.path);
}

QStringList BrowserBridge::liveSockets() const
{
    QStringList live;
    for (const BridgeLocation::Entry &entry : socketsInOrder()) {
        if (std::holds_alternative<UnixSocket>(UnixSocket::connectTo(entry.path)))
            live << entry.path;
        else
            removeIfStale(entry);
    }
    return live;
}

std::variant<QJsonObject, BridgeError> BrowserBridge::ask(const QString &socketPath,
                                                          const QJsonObject &request) const
{
    auto connection = UnixSocket::connectTo(socketPath);
    if (auto *error = std::get_if<UnixSocket::ConnectError>(&connection)) {
        return BridgeError{*error == UnixSocket::ConnectError::wrongPeer
                               ? BridgeError::Kind::badAnswer
                               : BridgeError::Kind::notConnected,
                           *error == UnixSocket::ConnectError::wrongPeer
                               ? QStringLiteral("the bridge socket belongs to another user")
                               : QStringLiteral("the browser extension is not connected")};
    }
    const UnixSocket &socket = std::get<UnixSocket>(connection);
    const std::optional<QByteArray> frame =
        BridgeFrame::encode(request, BridgeFrame::maximumRequest);
    if (!frame || !socket.sendAll(*frame))
        return BridgeError{BridgeError::Kind::connectionLost,
                           QStringLiteral("the browser extension went away")};

    BridgeFrameReader reader(BridgeFrame::maximumAnswer);
    const auto answer = socket.receiveFrame(reader, timeout_);
    if (const auto *error = std::get_if<UnixSocket::ReceiveError>(&answer)) {
        switch (*error) {
        case UnixSocket::ReceiveError::timedOut:
            return BridgeError{BridgeError::Kind::timedOut,
                               QStringLiteral("the browser did not answer in time")};
        case UnixSocket::ReceiveError::closed:
            return BridgeError{BridgeError::Kind::connectionLost,
                               QStringLiteral("the browser closed the connection")};
        case UnixSocket::ReceiveError::malformed:
            return BridgeError{BridgeError::Kind::badAnswer, reader.error()};
        }
    }
    const QJsonObject object = std::get<QJsonObject>(answer);
    if (object.value(QStringLiteral("ok")) != QJsonValue(true)) {
        return BridgeError{BridgeError::Kind::refusedByBrowser,
                           object.value(QStringLiteral("error"))
                               .toString(QStringLiteral("the browser refused the request"))};
    }
    return object;
}

QList<BridgeWindow> BrowserBridge::parseWindows(const QJsonObject &answer,
                                                const QString &socketPath)
{
    QList<BridgeWindow> windows;
    for (const QJsonValue &windowValue : answer.value(QStringLiteral("windows")).toArray()) {
        const QJsonObject object = windowValue.toObject();
        const std::optional<qint64> id =
            BridgeFrame::wholeNumber(object.value(QStringLiteral("id")));
        if (!id)
            continue;
        BridgeWindow window;
        window.id = *id;
        window.focusedAt =
            BridgeFrame::wholeNumber(object.value(QStringLiteral("focusedAt"))).value_or(0);
        window.socketPath = socketPath;
        for (const QJsonValue &tabValue : object.value(QStringLiteral("tabs")).toArray()) {
            const QJsonObject tab = tabValue.toObject();
            const std::optional<qint64> tabId =
                BridgeFrame::wholeNumber(tab.value(QStringLiteral("id")));
            if (!tabId)
                continue;
            window.tabs.append({*tabId, tab.value(QStringLiteral("title")).toString(),
                                tab.value(QStringLiteral("url")).toString()});
            if (tab.value(QStringLiteral("active")).toBool())
                window.activeTabIndex = window.tabs.size();
        }
        windows.append(window);
    }
    return windows;
}

std::variant<QList<BridgeWindow>, BridgeError> BrowserBridge::windows() const
{
    QList<BridgeWindow> all;
    bool anyAnswered = false;
    for (const BridgeLocation::Entry &entry : socketsInOrder()) {
        const auto answer = ask(entry.path, {{QStringLiteral("type"), QStringLiteral("windows")}});
        if (const auto *error = std::get_if<BridgeError>(&answer)) {
            if (error->kind != BridgeError::Kind::notConnected)
                return *error;
            removeIfStale(entry);
            continue;
        }
        anyAnswered = true;
        all += parseWindows(std::get<QJsonObject>(answer), entry.path);
    }
    if (!anyAnswered) {
        return BridgeError{BridgeError::Kind::notConnected,
                           QStringLiteral("the browser extension is not connected")};
    }
    // Each profile lists its windows front to back; focus times put the profiles together.
    std::stable_sort(all.begin(), all.end(), [](const BridgeWindow &a, const BridgeWindow &b) {
        return a.focusedAt > b.focusedAt;
    });
    return all;
}

std::optional<BridgeError> BrowserBridge::command(const QString &socketPath,
                                                  const QJsonObject &request) const
{
    const auto answer = ask(socketPath, request);
    if (const auto *error = std::get_if<BridgeError>(&answer))
        return *error;
    return std::nullopt;
}

std::optional<BridgeError> BrowserBridge::activateTab(const QString &socketPath, qint64 windowId,
                                                      qint64 tabId) const
{
    return command(socketPath, {{QStringLiteral("type"), QStringLiteral("activateTab")},
                                {QStringLiteral("windowId"), double(windowId)},
                                {QStringLiteral("tabId"), double(tabId)}});
}

std::optional<BridgeError> BrowserBridge::focusWindow(const QString &socketPath,
                                                      qint64 windowId) const
{
    return command(socketPath, {{QStringLiteral("type"), QStringLiteral("focusWindow")},
                                {QStringLiteral("windowId"), double(windowId)}});
}

std::optional<BridgeError> BrowserBridge::closeTab(const QString &socketPath, qint64 tabId) const
{
    return command(socketPath, {{QStringLiteral("type"), QStringLiteral("closeTab")},
                                {QStringLiteral("tabId"), double(tabId)}});
}

std::variant<BrowserBridge::Opened, BridgeError>
BrowserBridge::open(const QString &socketPath, const QJsonObject &request) const
{
    const auto answer = ask(socketPath, request);
    if (const auto *error = std::get_if<BridgeError>(&answer))
        return *error;
    const QJsonObject &object = std::get<QJsonObject>(answer);
    const auto windowId = BridgeFrame::wholeNumber(object.value(QStringLiteral("windowId")));
    const auto tabId = BridgeFrame::wholeNumber(object.value(QStringLiteral("tabId")));
    if (!windowId || !tabId)
        return BridgeError{BridgeError::Kind::badAnswer, QStringLiteral("no ids in the answer")};
    return Opened{*windowId, *tabId};
}

std::variant<BrowserBridge::Opened, BridgeError>
BrowserBridge::openWindow(const QString &socketPath, const QString &url) const
{
    return open(socketPath, {{QStringLiteral("type"), QStringLiteral("openWindow")},
                             {QStringLiteral("url"), url}});
}

std::variant<BrowserBridge::Opened, BridgeError>
BrowserBridge::openTab(const QString &socketPath, qint64 windowId, const QString &url) const
{
    return open(socketPath, {{QStringLiteral("type"), QStringLiteral("openTab")},
                             {QStringLiteral("windowId"), double(windowId)},
                             {QStringLiteral("url"), url}});
}

} // namespace pelorin
