#pragma once

#include "platform/linux/wayland/CompositorWindows.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <functional>

namespace pelorin {

// Runs small scripts in KWin through its D-Bus scripting service: loaded from a file of the
// user's alone, run, unloaded. KWin lets a script do what it refuses a program: focus another
// program's window, or keep one out of the task bar. Every call is asynchronous and ends on the
// main thread. Main thread only.
class KWinScripts {
public:
    using Finished = std::function<void(CompositorRaiseResult)>;

    // `bus` is the session's; `runtimeFolder` ($XDG_RUNTIME_DIR) holds each script while KWin
    // reads it.
    KWinScripts(QDBusConnection bus, QString runtimeFolder);
    ~KWinScripts();
    KWinScripts(const KWinScripts &) = delete;
    KWinScripts &operator=(const KWinScripts &) = delete;

    // False when the script could not be written or KWin cannot be asked; else `finished` is
    // told how it went.
    bool run(const QByteArray &source, Finished finished = {});

    // `scriptTemplate` with its one "%1" replaced by `values` as a JavaScript array literal:
    // what comes from outside reaches a script this way only.
    static QByteArray withValues(QByteArrayView scriptTemplate, const QJsonArray &values);

private:
    class Request;

    QDBusConnection bus_;
    QString runtimeFolder_;
    QObject requests_; // the requests in flight, which go with the object
};

} // namespace pelorin
