#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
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
// For a menu row: the theme's icon where the desktop's theme has one, else the bundled drawing
// in the palette's text colours, as the row's text is drawn: normal, selected and disabled. A
// null icon for an unknown symbol.
QIcon menuIcon(const QString &symbolName, const QPalette &palette, int side);
// Whether a drawing of this symbol is bundled.
bool hasDrawing(const QString &symbolName);
// The bundled drawing in one colour, fitted into `size` (device-independent pixels) at
// `devicePixelRatio`; a null pixmap for a symbol without a drawing.
QPixmap tinted(const QString &symbolName, QSize size, const QColor &color,
               qreal devicePixelRatio = 1.0);

// The same for a symbol the theme may have in one colour (a "-symbolic" icon): the theme's shape
// where it has one, so the row matches the desktop's other symbols, else the bundled drawing.
QPixmap tintedSymbolic(const QString &symbolName, QSize size, const QColor &color,
                       qreal devicePixelRatio = 1.0);

} // namespace SymbolIcons

} // namespace pelorin
