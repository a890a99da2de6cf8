#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

// Where the native hosts put their sockets: $XDG_RUNTIME_DIR/pelorin/bridge/<browser>.<pid>.sock.
class BridgeLocation {
public:
    // The folder; falls back to a per-user folder under /tmp when XDG_RUNTIME_DIR is unset.
    static QString directory();
    static QString socketPath(const QString &browserRawValue, qint64 hostPid);

    // Creates the folder owned by us with mode 0700, or tightens its mode. Fails (with a reason)
    // when it exists but belongs to someone else or is not a folder.
    static std::optional<QString> prepareDirectory();

    struct Entry {
        QString path;
        qint64 hostPid;
    };
    // The sockets of one browser, in no particular order.
    static std::vector<Entry> sockets(const QString &browserRawValue);
};

} // namespace pelorin
