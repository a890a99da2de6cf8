#pragma once

#include "core/host/FileManager.h"

namespace pelorin {

// File-system questions answered with stat(2) and the XDG environment; safe from any thread.
class LinuxFileManager final : public FileManager {
public:
    QString homeDirectory() const override;
    QString configDirectory() const override;
    bool isReadableFile(const QString &path) const override;
    std::optional<FileTime> modificationTime(const QString &path) const override;
    std::optional<QStringList> contentsOfDirectory(const QString &path) const override;
    FileKind fileKind(const QString &path) const override;
};

} // namespace pelorin
