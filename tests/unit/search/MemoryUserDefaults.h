/*
 * Stands in for the stored user defaults with a hash of strings and a log of changes, so a test
 * can seed values, read them back and check what was written in which order.
 */
#pragma once

#include "core/host/UserDefaults.h"

#include <QHash>
#include <QStringList>

namespace pelorin::test {

// A user-defaults store in memory that remembers every write, in order.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<QString> stringForKey(const QString &key) const override
    {
        const auto found = strings.constFind(key);
        return found == strings.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    // Data is logged by key only, so reading it finds nothing.
    std::optional<QByteArray> dataForKey(const QString &) const override { return std::nullopt; }
    void setString(const QString &key, const QString &value) override
    {
        strings.insert(key, value);
        writes << key + u'=' + value;
    }
    void setData(const QString &key, const QByteArray &) override { writes << key; }
    void removeObjectForKey(const QString &key) override
    {
        // Removing an absent key is logged too.
        strings.remove(key);
        writes << QStringLiteral("remove ") + key;
    }

    QHash<QString, QString> strings;
    QStringList writes;
};

} // namespace pelorin::test
