#include "ui/PanelColors.h"

namespace pelorin {

bool PanelColors::isDark(const QPalette &palette)
{
    return palette.color(QPalette::WindowText).lightness() >
           palette.color(QPalette::Window).lightness();
}

QColor PanelColors::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

PanelColors PanelColors::from(const QPalette &palette)
{
    const bool dark = isDark(palette);
    PanelColors colors;
    colors.primary = palette.color(QPalette::WindowText);
    colors.secondary = withOpacity(colors.primary, dark ? 0.55 : 0.5);
    colors.accent = palette.color(QPalette::Highlight);
    colors.orange = dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    // Slightly translucent where a compositor shows what lies behind.
    colors.background = dark ? QColor(36, 36, 40, 242) : QColor(246, 246, 248, 245);
    colors.border = dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.12);
    return colors;
}

QColor PanelColors::opaqueEdge(const QPalette &palette)
{
    const bool dark = isDark(palette);
    const QColor background = from(palette).background;
    const QColor toward = dark ? QColor(Qt::white) : QColor(Qt::black);
    const qreal amount = dark ? 0.24 : 0.26;
    return QColor::fromRgbF(
        float(background.redF() + (toward.redF() - background.redF()) * amount),
        float(background.greenF() + (toward.greenF() - background.greenF()) * amount),
        float(background.blueF() + (toward.blueF() - background.blueF()) * amount));
}

} // namespace pelorin
