#pragma once

#include "core/host/UserDefaults.h"

#include <QSettings>
#include <memory>

namespace pelorin {

// The user-defaults store as an INI file ($XDG_CONFIG_HOME/Pelorin/Pelorin.conf). Every write is
// flushed at once. A file that cannot be parsed is moved aside (never overwritten) and the store
// starts empty, so the defaults apply.
class LinuxUserDefaults final : public UserDefaults {
public:
    // The standard location for the current user.
    LinuxUserDefaults();
    explicit LinuxUserDefaults(const QString &filePath);
    ~LinuxUserDefaults() override;

    static QString defaultFilePath();

    std::optional<QString> stringForKey(const QString &key) const override;
    std::optional<QByteArray> dataForKey(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setData(const QString &key, const QByteArray &value) override;
    void removeObjectForKey(const QString &key) override;

private:
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> settings_;
};

} // namespace pelorin
