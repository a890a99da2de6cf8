#pragma once

#include "platform/linux/bridge/UnixSocket.h"
#include "platform/linux/wayland/CompositorWindows.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <variant>

namespace pelorin {

// A compositor's control socket, as its own user's programs reach it. Off the main thread only:
// each call waits on the compositor, never past its deadline.
namespace CompositorSocket {

// Refuses a socket of another user: a compositor of ours runs as ourselves.
std::variant<UnixSocket, CompositorRaiseResult> connect(const QString &path,
                                                        QDeadlineTimer deadline);

enum class Read { data, closed, timedOut, failed };
// Appends the next bytes the compositor sends to `into`.
Read readSome(const UnixSocket &socket, QByteArray &into, QDeadlineTimer deadline);

} // namespace CompositorSocket

} // namespace pelorin
