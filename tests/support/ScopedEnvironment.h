#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace pelorin::test {

// Sets environment variables for the life of the object and restores them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment();

    void set(const char *name, const QByteArray &value);
    void unset(const char *name);

private:
    void remember(const char *name);
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

// A temporary home with its own XDG configuration and data folders, so nothing touches the
// user's real files.
class TemporaryHome {
public:
    TemporaryHome();

    QString path() const { return dir_.path(); }
    QString configHome() const { return dir_.filePath(QStringLiteral(".config")); }
    QString dataHome() const { return dir_.filePath(QStringLiteral(".local/share")); }
    QString systemDataDir() const { return dir_.filePath(QStringLiteral("usr/share")); }

private:
    QTemporaryDir dir_;
    ScopedEnvironment environment_;
};

} // namespace pelorin::test
