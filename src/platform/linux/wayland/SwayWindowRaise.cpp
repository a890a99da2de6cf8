#include "platform/linux/wayland/SwayWindowRaise.h"

#include "core/Log.h"
#include "platform/linux/bridge/UnixSocket.h"
#include "platform/linux/wayland/CompositorWindows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr QByteArrayView magic = "i3-ipc";
constexpr qsizetype headerSize = 6 + 4 + 4;
// A tree of a few hundred windows is tens of kilobytes; anything near this is not sway.
constexpr quint32 longestReply = 16u << 20;
constexpr int requestMilliseconds = 1'000;

// Reads exactly `size` bytes, never past the deadline.
bool readAll(int fd, char *into, qsizetype size, QDeadlineTimer deadline)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size_t(size - done));
        if (got > 0) {
            done += got;
            continue;
        }
        if (got == 0)
            return false;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!UnixSocket::waitFor(fd, POLLIN, deadline))
            return false;
    }
    return true;
}

void collectViews(const QJsonObject &node, QList<CompositorWindow> &views)
{
    const qint64 pid = node.value(QStringLiteral("pid")).toInteger();
    const qint64 id = node.value(QStringLiteral("id")).toInteger();
    if (pid > 0 && id > 0)
        views << CompositorWindow{QString::number(id), pid,
                                  node.value(QStringLiteral("name")).toString()};
    for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue &child : node.value(children).toArray())
            collectViews(child.toObject(), views);
    }
}

bool focusBrowserWindow(const QString &socketPath, const ActivatedWindow &window)
{
    const QDeadlineTimer deadline(requestMilliseconds);
    const std::optional<QByteArray> tree =
        SwayIpc::request(socketPath, SwayIpc::getTree, {}, deadline);
    if (!tree) {
        LOG_ERROR(Log::panel(), QStringLiteral("sway did not list its windows"));
        return false;
    }
    QList<CompositorWindow> views;
    collectViews(QJsonDocument::fromJson(*tree).object(), views);
    const std::optional<CompositorWindow> chosen = browserWindowAmong(views, window);
    if (!chosen) {
        LOG_DEBUG(Log::panel(), QStringLiteral("sway lists no window of process %1 titled %2")
                                    .arg(window.processID.value_or(0))
                                    .arg(window.title));
        return false;
    }
    // The container id is a number sway gave us: the command holds nothing else from outside.
    const QByteArray command = "[con_id=" + chosen->id.toLatin1() + "] focus";
    const std::optional<QByteArray> reply =
        SwayIpc::request(socketPath, SwayIpc::runCommand, command, deadline);
    const bool focused = reply && QJsonDocument::fromJson(*reply).array().at(0).toObject().value(
                                      "success") == QJsonValue(true);
    LOG_DEBUG(Log::panel(),
              QStringLiteral("sway focus con_id=%1 ok=%2").arg(chosen->id).arg(focused));
    return focused;
}

} // namespace

std::optional<QByteArray> SwayIpc::request(const QString &socketPath, MessageType type,
                                           QByteArrayView payload, QDeadlineTimer deadline)
{
    auto connected = UnixSocket::connectTo(socketPath, deadline);
    const auto *socket = std::get_if<UnixSocket>(&connected);
    if (!socket)
        return std::nullopt;
    QByteArray message(magic.data(), magic.size());
    const auto length = quint32(payload.size());
    const quint32 kind = type;
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(reinterpret_cast<const char *>(&kind), sizeof kind);
    message.append(payload.data(), payload.size());
    if (!socket->sendAll(message, deadline))
        return std::nullopt;

    char header[headerSize];
    if (!readAll(socket->fd(), header, headerSize, deadline) ||
        QByteArrayView(header, magic.size()) != magic)
        return std::nullopt;
    quint32 replyLength = 0;
    quint32 replyType = 0;
    std::memcpy(&replyLength, header + magic.size(), sizeof replyLength);
    std::memcpy(&replyType, header + magic.size() + sizeof replyLength, sizeof replyType);
    if (replyType != kind || replyLength > longestReply)
        return std::nullopt;
    QByteArray reply(qsizetype(replyLength), Qt::Uninitialized);
    if (!readAll(socket->fd(), reply.data(), reply.size(), deadline))
        return std::nullopt;
    return reply;
}

SwayWindowRaise::SwayWindowRaise(QString socketPath)
    : socketPath_(std::move(socketPath))
{
    worker_.setMaxThreadCount(1);
}

SwayWindowRaise::~SwayWindowRaise()
{
    worker_.waitForDone();
}

bool SwayWindowRaise::raise(const ActivatedWindow &window)
{
    if (!window.processID)
        return false;
    last_ = QtConcurrent::run(
        &worker_, [path = socketPath_, window] { return focusBrowserWindow(path, window); });
    return true;
}

} // namespace pelorin
