#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

// Pelorin's private runtime folder, where the application keeps its one-copy lock and socket and
// the native hosts their sockets (in bridge/): $XDG_RUNTIME_DIR/pelorin. Without XDG_RUNTIME_DIR
// it is pelorin-runtime-<uid>/pelorin in the shared temporary folder ($TMPDIR or /tmp), where
// anyone could have made a folder by that name first: every folder of ours on the way must be a
// real folder (not a symbolic link) of our own user that no one else may enter, or nothing in it
// is used. Whichever program comes first makes the folders, the same way.
class RuntimeFolder {
public:
    // $XDG_RUNTIME_DIR, or the per-user fallback in the shared temporary folder.
    static QString root();
    // root()/pelorin.
    static QString path();

    // Makes path() and the `below` folders inside it (outermost first) where missing, each 0700
    // and checked before the next is made. A folder of ours that others may read but not write
    // (one an older version made) is closed to them again. Fails, with a reason, when any is
    // someone else's, open to others' writes or a link.
    static std::optional<QString> prepare(const QStringList &below = {});

    enum class Missing { refused, fine };
    // The same checks without making or changing anything: nothing when the folders can be
    // trusted. With Missing::fine a folder not made yet is no reason to refuse.
    static std::optional<QString> check(const QStringList &below = {},
                                        Missing missing = Missing::refused);
};

} // namespace pelorin
