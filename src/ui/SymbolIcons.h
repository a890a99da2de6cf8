#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace pelorin {

// The system symbol names the views use. Menus take the desktop theme's icon; views that give a
// symbol a colour of their own draw the bundled monochrome drawing in that colour, which a
// theme's coloured icon cannot be.
namespace SymbolIcons {

// The theme icon name for a symbol name, or empty for an unknown symbol.
QString themeIconName(const QString &symbolName);
// The theme's icon, else the bundled drawing; a null icon for an unknown symbol.
QIcon icon(const QString &symbolName);
// Whether a drawing of this symbol is bundled.
bool hasDrawing(const QString &symbolName);
// The bundled drawing in one colour, fitted into `size` (device-independent pixels) at
// `devicePixelRatio`; a null pixmap for a symbol without a drawing.
QPixmap tinted(const QString &symbolName, QSize size, const QColor &color,
               qreal devicePixelRatio = 1.0);

} // namespace SymbolIcons

} // namespace pelorin
