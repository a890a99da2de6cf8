#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pelorin {

// Where the native hosts put their sockets: $XDG_RUNTIME_DIR/pelorin/bridge/<browser>.<pid>.sock.
// Without XDG_RUNTIME_DIR the folder is made in the shared temporary folder ($TMPDIR or /tmp),
// where anyone could have made it first: every folder of ours on the way must be a real folder
// (not a symbolic link) of our own user that no one else may enter, or it is not used at all.
class BridgeLocation {
public:
    // The folder; falls back to a per-user folder in the temporary folder when XDG_RUNTIME_DIR is
    // unset.
    static QString directory();
    static QString socketPath(const QString &browserRawValue, qint64 hostPid);

    // Creates the folders, owned by us with mode 0700, checking each before making the next.
    // Fails, with a reason, when any of them is someone else's, open to others or a link.
    static std::optional<QString> prepareDirectory();
    // The same checks without creating anything: nothing when the folder can be trusted.
    static std::optional<QString> checkDirectory();
    // Why a folder that is there is not trusted; nothing when it is trusted or not made yet.
    static std::optional<QString> refusedDirectory();

    struct Entry {
        QString path;
        qint64 hostPid;
    };
    // The sockets of one browser that belong to us, in no particular order; none when the folder
    // cannot be trusted.
    static std::vector<Entry> sockets(const QString &browserRawValue);
    // The socket of one host of that browser, when it is there, ours, and the folder can be
    // trusted.
    static std::optional<Entry> socket(const QString &browserRawValue, qint64 hostPid);

    // Removes `path` only if it is a socket (not a link or any other file) of our own user.
    static bool removeOwnSocket(const QString &path);
};

} // namespace pelorin
