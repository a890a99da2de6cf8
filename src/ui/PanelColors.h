#pragma once

#include <QColor>
#include <QPalette>

namespace pelorin {

// The semantic colours of the panel, taken from the widget palette so that light and dark
// desktops both look right.
struct PanelColors {
    QColor primary;    // body text
    QColor secondary;  // de-emphasised text and symbols
    QColor accent;     // selection and highlights
    QColor orange;     // warnings
    QColor background; // the panel itself
    QColor border;     // its hairline edge

    static PanelColors from(const QPalette &palette);
    // The panel's edge where no shadow sets it off: a solid line, darker than the background on
    // light palettes and lighter on dark ones, and clearly so.
    static QColor opaqueEdge(const QPalette &palette);
    // Whether the palette is a dark one (light text on a dark window).
    static bool isDark(const QPalette &palette);
    // `color` with its alpha multiplied by `opacity`.
    static QColor withOpacity(QColor color, qreal opacity);
};

} // namespace pelorin
