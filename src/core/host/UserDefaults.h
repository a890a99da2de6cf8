#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorin {

// Small persistent settings. Used from the main thread only. Text stays text and bytes stay bytes:
// a key read with the other type, or a key never written or removed, reads as nothing.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<QString> stringForKey(const QString &key) const = 0;
    virtual std::optional<QByteArray> dataForKey(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setData(const QString &key, const QByteArray &value) = 0;
    virtual void removeObjectForKey(const QString &key) = 0;
    // Writes what is pending to permanent storage now (a store may gather writes).
    virtual void flush() {}
};

} // namespace pelorin
