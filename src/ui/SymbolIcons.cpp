#include "ui/SymbolIcons.h"

#include <QHash>

namespace pelorin::SymbolIcons {

QString themeIconName(const QString &symbolName)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("xmark.circle"), QStringLiteral("application-exit")},
        {QStringLiteral("globe"), QStringLiteral("applications-internet")},
    };
    return table.value(symbolName);
}

QIcon icon(const QString &symbolName)
{
    const QString name = themeIconName(symbolName);
    return name.isEmpty() || !QIcon::hasThemeIcon(name) ? QIcon() : QIcon::fromTheme(name);
}

} // namespace pelorin::SymbolIcons
