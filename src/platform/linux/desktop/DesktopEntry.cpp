#include "platform/linux/desktop/DesktopEntry.h"

#include <QFile>

namespace pelorin {

std::optional<DesktopEntry> DesktopEntry::load(const QString &path)
{
    QFile file(path);
    // Desktop entries are small; anything huge is not one.
    constexpr qint64 maximumSize = 1 << 20;
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumSize)
        return std::nullopt;
    return parse(file.readAll());
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &contents)
{
    DesktopEntry entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals <= 0)
            continue;
        const QString key = QString::fromUtf8(line.first(equals).trimmed());
        if (key.contains(u'['))
            continue; // a localised variant
        entry.values_.insert(key, QString::fromUtf8(line.sliced(equals + 1).trimmed()));
    }
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

} // namespace pelorin
