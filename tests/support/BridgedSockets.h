#pragma once

#include "platform/linux/bridge/UnixSocket.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace pelorin::test {

// Sends `bytes` (one frame or anything else) on a fresh connection and returns the answer, if one
// comes within 10 s.
std::optional<QJsonObject> exchange(const QString &socketPath, const QByteArray &bytes);

// The host's answer to a ping; an empty object when none comes.
QJsonObject ping(const QString &socketPath);

// Leaves a socket file at `path` with nobody listening, as a host that crashed does.
bool leaveDeadSocket(const QString &path);

// Starts connecting to `path` without waiting to be accepted (a client the listener has not
// taken yet); an invalid socket when the kernel refuses at once.
UnixSocket startConnecting(const QString &path);

// Sends pings on `socket` and never reads an answer, as fast as the other side takes them, until
// `limit` bytes have gone, the other side hangs up, or it takes nothing for 5 s (it stopped
// reading). Returns the bytes sent.
qsizetype floodWithPings(const UnixSocket &socket, qsizetype limit);

enum class Drained { closed, timedOut };
// Reads and discards until the other side closes the connection or `timeoutMs` passes.
Drained drain(const UnixSocket &socket, int timeoutMs);

} // namespace pelorin::test
