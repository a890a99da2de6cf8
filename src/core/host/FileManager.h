#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace pelorin {

// A file's modification time at full (nanosecond) precision; only compared for equality.
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// `special`: a FIFO, socket or device, which readers of files must not open.
enum class FileKind { none, file, directory, special };

// File-system questions, safe to ask from any thread.
class FileManager {
public:
    virtual ~FileManager() = default;

    virtual QString homeDirectory() const = 0;
    // Where per-user configuration lives ($XDG_CONFIG_HOME, or ~/.config).
    virtual QString configDirectory() const = 0;

    virtual bool isReadableFile(const QString &path) const = 0;
    // Nothing when the time cannot be read ("unknown").
    virtual std::optional<FileTime> modificationTime(const QString &path) const = 0;
    // The entry names of a folder in no particular order, or nothing when it cannot be listed.
    virtual std::optional<QStringList> contentsOfDirectory(const QString &path) const = 0;
    virtual FileKind fileKind(const QString &path) const = 0;
};

} // namespace pelorin
