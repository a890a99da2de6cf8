#pragma once

#include "core/host/UserDefaults.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

namespace pelorin::test {

// A user-defaults store in memory, with the same typing rules as the real one, that also
// remembers every write in order.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<QString> stringForKey(const QString &key) const override
    {
        const QVariant value = values.value(key);
        return value.typeId() == QMetaType::QString ? std::optional(value.toString())
                                                    : std::nullopt;
    }
    std::optional<QByteArray> dataForKey(const QString &key) const override
    {
        const QVariant value = values.value(key);
        return value.typeId() == QMetaType::QByteArray ? std::optional(value.toByteArray())
                                                       : std::nullopt;
    }
    void setString(const QString &key, const QString &value) override
    {
        values.insert(key, value);
        writes << key + u'=' + value;
    }
    void setData(const QString &key, const QByteArray &value) override
    {
        values.insert(key, value);
        writes << key;
    }
    void removeObjectForKey(const QString &key) override
    {
        values.remove(key);
        writes << QStringLiteral("remove ") + key;
    }

    QHash<QString, QVariant> values;
    // "key=text" for texts, "key" for bytes, "remove key".
    QStringList writes;
};

} // namespace pelorin::test
