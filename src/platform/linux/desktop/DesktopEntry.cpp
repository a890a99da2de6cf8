#include "platform/linux/desktop/DesktopEntry.h"

#include "platform/linux/desktop/SmallFile.h"

namespace pelorin {

std::optional<DesktopEntry> DesktopEntry::load(const QString &path)
{
    // Desktop entries are small; anything huge is not one. Many are links into a package's
    // files.
    constexpr qint64 maximumSize = 1 << 20;
    const SmallFileRead read = readSmallFile(path, maximumSize, SymbolicLinks::follow);
    if (read.status != SmallFileRead::Status::read)
        return std::nullopt;
    return parse(read.contents);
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
