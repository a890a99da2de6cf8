#pragma once

#include "core/host/UserDefaults.h"

#include <QHash>
#include <QSettings>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

namespace pelorin {

// The user-defaults store as an INI file ($XDG_CONFIG_HOME/Pelorin/Pelorin.conf). Writes are
// answered from memory at once and reach the disk together, a moment after the last of them, or
// on flush() and at destruction, so typing in the search field never waits for the disk.
//
// A file that cannot be parsed is moved aside (never overwritten) and the store starts empty, so
// the defaults apply. Read-only, nothing is ever written or moved: changes stay in memory.
class LinuxUserDefaults final : public UserDefaults {
public:
    enum class Access { readWrite, readOnly };
    // How long writes gather before they go to disk together.
    static constexpr int flushDelayMs = 1000;

    // The standard location for the current user.
    explicit LinuxUserDefaults(Access access = Access::readWrite);
    explicit LinuxUserDefaults(const QString &filePath, Access access = Access::readWrite);
    ~LinuxUserDefaults() override;

    static QString defaultFilePath();

    std::optional<QString> stringForKey(const QString &key) const override;
    std::optional<QByteArray> dataForKey(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setData(const QString &key, const QByteArray &value) override;
    void removeObjectForKey(const QString &key) override;
    void flush() override;

private:
    QVariant value(const QString &key) const;
    // An empty optional stands for a removal.
    void write(const QString &key, std::optional<QVariant> value);

    Access access_;
    std::unique_ptr<QSettings> settings_;
    QHash<QString, std::optional<QVariant>> pending_;
    QTimer flushTimer_;
};

} // namespace pelorin
