#pragma once

#include <QIcon>
#include <QString>

namespace pelorin {

// The system symbol names the views use, drawn with freedesktop theme icons.
namespace SymbolIcons {

// The theme icon name for a symbol name, or empty for an unknown symbol.
QString themeIconName(const QString &symbolName);
// A null icon when the symbol is unknown or the theme has no such icon.
QIcon icon(const QString &symbolName);

} // namespace SymbolIcons

} // namespace pelorin
