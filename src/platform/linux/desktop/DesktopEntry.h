#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace pelorin {

// The [Desktop Entry] group of a freedesktop .desktop file (unlocalised keys only).
class DesktopEntry {
public:
    static std::optional<DesktopEntry> load(const QString &path);
    static std::optional<DesktopEntry> parse(const QByteArray &contents);

    QString value(const QString &key) const { return values_.value(key); }

private:
    QHash<QString, QString> values_;
};

} // namespace pelorin
