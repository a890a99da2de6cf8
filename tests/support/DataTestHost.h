#pragma once

#include "platform/linux/desktop/LinuxFileManager.h"
#include "support/FakeHost.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <filesystem>

namespace pelorin::test {

// A temporary home (XDG folders included) with the real, nanosecond-precise file manager.
class DataTestHost {
public:
    QString path(const QString &relative) const { return QDir(home.path()).filePath(relative); }
    QString chromeDir() const { return home.configHome() + QStringLiteral("/google-chrome"); }

    TemporaryHome home;
    FakeWorkspace workspace;
    LinuxFileManager files;
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Moves the file's modification time by a few nanoseconds: only full precision tells it apart.
inline void touch(const QString &path)
{
    const std::filesystem::path file(path.toStdString());
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                               std::chrono::nanoseconds(7));
}

// Runs `change` and puts the file's modification time back exactly as it was.
template <typename Change> void keepingModificationTime(const QString &path, Change change)
{
    const std::filesystem::path file(path.toStdString());
    const auto time = std::filesystem::last_write_time(file);
    change();
    std::filesystem::last_write_time(file, time);
}

} // namespace pelorin::test
