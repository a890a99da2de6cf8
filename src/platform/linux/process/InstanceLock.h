#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace pelorin {

// An exclusive lock on a file, the kernel's (flock): it goes with its holder however the holder
// ends, so a copy that crashed never leaves a lock behind. The file names the holder's pid. Also
// held by a copy of an older version, whose lock files were flocked too.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    enum class Result { taken, heldElsewhere, failed };
    // Locks the file at `path`, made 0600 when missing, and writes this process's pid in it.
    // Taken again after the file was removed, the lock moves to the new file. `error` says why
    // when it failed.
    Result take(const QString &path, QString &error);
    bool isHeld() const { return fd_ >= 0; }
    // Whether the locked file is still the one at its path (not removed, not replaced).
    bool isInPlace() const;
    // The pid the holder of the lock at `path` wrote; nothing when there is none to read.
    static std::optional<qint64> holderPid(const QString &path);

private:
    QString path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace pelorin
