#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// A folder of this process's own, that only this user can enter, for private copies of files
// another program keeps (a browser's databases, locked while it runs). Made on first use; what a
// process that was killed left behind goes then. Removed with the object. Any thread.
class PrivateCopyFolder {
public:
    enum class Outcome { copied, refused, cancelled, failed };
    struct Copy {
        Outcome outcome = Outcome::failed;
        // Bytes copied.
        qint64 size = 0;
        // Why it was refused or failed, naming the file.
        QString problem;
    };

    virtual ~PrivateCopyFolder() = default;

    // The folder, made on the first call; nothing when it cannot be made.
    virtual std::optional<QString> path() = 0;
    // Copies `source` to `destination` (in the folder), replacing it, when `source` is a regular
    // file of this user's, not reached through a symbolic link, and at most `longest` bytes long;
    // refused otherwise. Nothing is left of a copy that did not end.
    virtual Copy copy(const QString &source, const QString &destination, qint64 longest) = 0;
    // Ends the copies under way and refuses later ones: quitting never waits for a long copy.
    virtual void cancel() = 0;
};

} // namespace pelorin
