#include "platform/linux/bridge/BrowserBridge.h"

#include "platform/linux/bridge/BridgeFrame.h"
#include "platform/linux/bridge/BridgeLocation.h"
#include "platform/linux/bridge/BridgeProtocol.h"
#include "platform/linux/bridge/FlatpakSandbox.h"
#include "platform/linux/bridge/UnixSocket.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>

namespace pelorin {

namespace {

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QStringList pathsOf(const std::vector<BridgeLocation::Entry> &entries)
{
    QStringList paths;
    for (const BridgeLocation::Entry &entry : entries)
        paths << entry.path;
    return paths;
}

BridgeError failure(BridgeError::Kind kind, const QString &message)
{
    return BridgeError{kind, message};
}

std::variant<QJsonObject, BridgeError> interpret(const QJsonObject &object)
{
    if (object.value(QStringLiteral("ok")) != QJsonValue(true)) {
        const bool gone = object.value(QStringLiteral("gone")) == QJsonValue(true);
        return failure(gone ? BridgeError::Kind::gone : BridgeError::Kind::refusedByBrowser,
                       object.value(QStringLiteral("error"))
                           .toString(QStringLiteral("the browser refused the request")));
    }
    return object;
}

} // namespace

BrowserBridge::BrowserBridge(BrowserKind browser, BridgeTimeouts timeouts)
    : browser_(browser)
    , timeouts_(timeouts)
{
}

BrowserBridge::BrowserBridge(BrowserKind browser, std::chrono::milliseconds timeout)
    : BrowserBridge(browser, BridgeTimeouts{timeout, timeout})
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
        BridgeLocation::removeOwnSocket(entry.path);
}

std::vector<BrowserBridge::Answer> BrowserBridge::askAll(const QStringList &socketPaths,
                                                         const QJsonObject &request,
                                                         std::chrono::milliseconds timeout)
{
    const auto connectFailure = [](UnixSocket::ConnectError error) {
        switch (error) {
        case UnixSocket::ConnectError::noSuchSocket:
        case UnixSocket::ConnectError::refused:
            return Answer{failure(BridgeError::Kind::notConnected,
                                  QStringLiteral("the browser extension is not connected")),
                          true};
        case UnixSocket::ConnectError::busy:
            return Answer{failure(BridgeError::Kind::notConnected,
                                  QStringLiteral("the bridge is not accepting connections"))};
        case UnixSocket::ConnectError::timedOut:
            return Answer{failure(BridgeError::Kind::timedOut,
                                  QStringLiteral("the bridge did not accept the connection"))};
        case UnixSocket::ConnectError::wrongPeer:
            return Answer{failure(BridgeError::Kind::badAnswer,
                                  QStringLiteral("the bridge socket belongs to another user"))};
        case UnixSocket::ConnectError::other:
            break;
        }
        return Answer{failure(BridgeError::Kind::notConnected,
                              QStringLiteral("cannot connect to the bridge"))};
    };
    const QDeadlineTimer deadline(timeout);
    struct Exchange {
        UnixSocket socket;
        BridgeFrameReader reader{BridgeFrame::maximumAnswer};
        std::optional<Answer> answer;
    };
    std::vector<Exchange> exchanges(socketPaths.size());
    const std::optional<QByteArray> frame =
        BridgeFrame::encode(request, BridgeFrame::maximumRequest);
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        Exchange &exchange = exchanges[i];
        if (!frame) {
            exchange.answer = Answer{
                failure(BridgeError::Kind::badAnswer, QStringLiteral("the request is too large"))};
            continue;
        }
        auto connection = UnixSocket::connectTo(socketPaths[qsizetype(i)], deadline);
        if (const auto *error = std::get_if<UnixSocket::ConnectError>(&connection)) {
            exchange.answer = connectFailure(*error);
            continue;
        }
        exchange.socket = std::move(std::get<UnixSocket>(connection));
        if (!exchange.socket.sendAll(*frame, deadline)) {
            // A host that turns a connection away says why before it closes it.
            const auto said = exchange.socket.receiveFrame(exchange.reader, {});
            exchange.answer =
                std::holds_alternative<QJsonObject>(said)
                    ? Answer{interpret(std::get<QJsonObject>(said))}
                    : Answer{failure(BridgeError::Kind::connectionLost,
                                     QStringLiteral("the bridge did not take the request"))};
        }
    }

    std::vector<pollfd> watched;
    std::vector<Exchange *> waiting;
    char buffer[64 * 1024];
    for (;;) {
        watched.clear();
        waiting.clear();
        for (Exchange &exchange : exchanges) {
            if (!exchange.answer) {
                watched.push_back({exchange.socket.fd(), POLLIN, 0});
                waiting.push_back(&exchange);
            }
        }
        if (waiting.empty() || deadline.hasExpired())
            break;
        const int ready = ::poll(watched.data(), watched.size(),
                                 int(std::min<qint64>(deadline.remainingTime(), 60'000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            Exchange &exchange = *waiting[i];
            const ssize_t n = ::recv(watched[i].fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0) {
                exchange.answer =
                    Answer{failure(BridgeError::Kind::connectionLost,
                                   QStringLiteral("the browser closed the connection"))};
                continue;
            }
            const std::vector<QJsonObject> frames = exchange.reader.feed(QByteArrayView(buffer, n));
            if (exchange.reader.failed())
                exchange.answer =
                    Answer{failure(BridgeError::Kind::badAnswer, exchange.reader.error())};
            else if (!frames.empty())
                exchange.answer = Answer{interpret(frames.front())};
        }
    }

    std::vector<Answer> answers;
    for (Exchange &exchange : exchanges) {
        answers.push_back(exchange.answer.value_or(Answer{failure(
            BridgeError::Kind::timedOut, QStringLiteral("the browser did not answer in time"))}));
    }
    return answers;
}

std::variant<QJsonObject, BridgeError> BrowserBridge::ask(const QString &socketPath,
                                                          const QJsonObject &request) const
{
    return askAll({socketPath}, request, timeouts_.command).front().result;
}

BrowserBridge::Probe BrowserBridge::probe() const
{
    Probe probe;
    const std::vector<BridgeLocation::Entry> entries = socketsInOrder();
    const std::vector<Answer> answers = askAll(
        pathsOf(entries), {{QStringLiteral("type"), BridgeProtocol::ping}}, timeouts_.listing);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (std::holds_alternative<QJsonObject>(answers[i].result))
            probe.answering << entries[i].path;
        else if (answers[i].nobodyListening)
            removeIfStale(entries[i]);
        else
            probe.notAnswering << entries[i].path;
    }
    return probe;
}

QList<BridgeWindow> BrowserBridge::parseWindows(const QJsonObject &answer,
                                                const BridgeLocation::Entry &host)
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
        window.socketPath = host.path;
        window.hostPid = host.hostPid;
        for (const QJsonValue &tabValue : object.value(QStringLiteral("tabs")).toArray()) {
            std::optional<BridgeTab> tab = BridgeTab::fromListing(tabValue.toObject());
            if (!tab)
                continue;
            window.tabs.append(std::move(*tab));
            if (window.tabs.back().active)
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
    std::optional<BridgeError> firstFailure;
    const std::vector<BridgeLocation::Entry> entries = socketsInOrder();
    const std::vector<Answer> answers = askAll(
        pathsOf(entries), {{QStringLiteral("type"), BridgeProtocol::windows}}, timeouts_.listing);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (const auto *answer = std::get_if<QJsonObject>(&answers[i].result)) {
            anyAnswered = true;
            all += parseWindows(*answer, entries[i]);
            continue;
        }
        if (answers[i].nobodyListening) {
            removeIfStale(entries[i]);
            continue;
        }
        // When nothing answers, a profile that was reached but failed says most.
        const BridgeError &error = std::get<BridgeError>(answers[i].result);
        if (!firstFailure || firstFailure->kind == BridgeError::Kind::notConnected)
            firstFailure = error;
    }
    if (!anyAnswered) {
        return firstFailure.value_or(
            BridgeError{BridgeError::Kind::notConnected,
                        QStringLiteral("the browser extension is not connected")});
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

std::variant<QJsonObject, BridgeError> BrowserBridge::askHost(qint64 hostPid,
                                                              const QJsonObject &request) const
{
    const BridgeError hostGone{BridgeError::Kind::gone,
                               QStringLiteral("the browser connection of this tab has gone")};
    const std::optional<BridgeLocation::Entry> host =
        BridgeLocation::socket(browser_.rawValue(), hostPid);
    if (!host)
        return hostGone;
    Answer answer = askAll({host->path}, request, timeouts_.command).front();
    if (answer.nobodyListening) {
        removeIfStale(*host);
        return hostGone;
    }
    return answer.result;
}

std::variant<BridgeActivation, BridgeError> BrowserBridge::activate(qint64 hostPid,
                                                                    qint64 tabId) const
{
    const auto answer = askHost(hostPid, {{QStringLiteral("type"), BridgeProtocol::activate},
                                          {QStringLiteral("tabId"), double(tabId)}});
    if (const auto *error = std::get_if<BridgeError>(&answer))
        return *error;
    const QJsonObject &object = std::get<QJsonObject>(answer);
    const auto windowId = BridgeFrame::wholeNumber(object.value(QStringLiteral("windowId")));
    if (!windowId)
        return BridgeError{BridgeError::Kind::badAnswer, QStringLiteral("no window in the answer")};
    const QJsonValue browserTime = object.value(QStringLiteral("browserMilliseconds"));
    // Checked again here: it goes on to the desktop's window lists and scripts.
    const QString appID = object.value(BridgeProtocol::browserAppIdField).toString();
    const bool sandboxed = FlatpakSandbox::isValidAppID(appID);
    return BridgeActivation{
        {hostPid, *windowId},
        object.value(QStringLiteral("title")).toString(),
        sandboxed ? std::nullopt
                  : BridgeFrame::wholeNumber(object.value(BridgeProtocol::browserPidField)),
        sandboxed ? std::optional(appID) : std::nullopt,
        browserTime.isDouble() ? std::optional(browserTime.toDouble()) : std::nullopt};
}

std::variant<BridgeClosed, BridgeError> BrowserBridge::close(qint64 hostPid, qint64 tabId) const
{
    const auto answer = askHost(hostPid, {{QStringLiteral("type"), BridgeProtocol::close},
                                          {QStringLiteral("tabId"), double(tabId)}});
    if (const auto *error = std::get_if<BridgeError>(&answer))
        return *error;
    return std::get<QJsonObject>(answer).value(QStringLiteral("gone")) == QJsonValue(true)
               ? BridgeClosed::alreadyGone
               : BridgeClosed::closed;
}

std::optional<BridgeError> BrowserBridge::activateTab(const QString &socketPath, qint64 windowId,
                                                      qint64 tabId) const
{
    return command(socketPath, {{QStringLiteral("type"), BridgeProtocol::activateTab},
                                {QStringLiteral("windowId"), double(windowId)},
                                {QStringLiteral("tabId"), double(tabId)}});
}

std::optional<BridgeError> BrowserBridge::focusWindow(const QString &socketPath,
                                                      qint64 windowId) const
{
    return command(socketPath, {{QStringLiteral("type"), BridgeProtocol::focusWindow},
                                {QStringLiteral("windowId"), double(windowId)}});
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
    return open(socketPath, {{QStringLiteral("type"), BridgeProtocol::openWindow},
                             {QStringLiteral("url"), url}});
}

std::variant<BrowserBridge::Opened, BridgeError> BrowserBridge::openTab(const QString &socketPath,
                                                                        qint64 windowId,
                                                                        const QString &url,
                                                                        BridgeTabOpening as) const
{
    QJsonObject request{{QStringLiteral("type"), BridgeProtocol::openTab},
                        {QStringLiteral("windowId"), double(windowId)},
                        {QStringLiteral("url"), url}};
    if (as.pinned)
        request.insert(BridgeProtocol::fieldName(BridgeProtocol::pinned), true);
    if (as.muted)
        request.insert(BridgeProtocol::fieldName(BridgeProtocol::muted), true);
    return open(socketPath, request);
}

} // namespace pelorin
