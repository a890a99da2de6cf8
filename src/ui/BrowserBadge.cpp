#include "ui/BrowserBadge.h"

#include <QApplication>
#include <QPainter>

namespace pelorin {

BrowserBadge::BrowserBadge(const QString &text, const Options &options, const PanelColors &colors,
                           qreal maxWidth)
    : options_(options)
    , colors_(colors)
    , label_(text, options.highlights, style(), maxWidth - 2 * horizontalPadding)
{
}

HighlightStyle BrowserBadge::style() const
{
    QFont font = QApplication::font();
    font.setPixelSize(fontPixelSize());
    font.setWeight(QFont::Medium);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    return {font, bold, textColor(), highlightColor(), Qt::ElideMiddle};
}

QColor BrowserBadge::textColor() const
{
    if (options_.isSelected)
        return PanelColors::withOpacity(Qt::white, options_.subtle ? 0.9 : 0.95);
    return colors_.secondary;
}

QColor BrowserBadge::highlightColor() const
{
    return options_.isSelected ? QColor(Qt::white) : colors_.accent;
}

QColor BrowserBadge::backgroundFill() const
{
    if (options_.tint)
        return PanelColors::withOpacity(*options_.tint, options_.isSelected ? 0.45 : 0.22);
    if (options_.isSelected)
        return PanelColors::withOpacity(Qt::white, options_.subtle ? 0.12 : 0.2);
    return PanelColors::withOpacity(colors_.secondary, options_.subtle ? 0.08 : 0.12);
}

QSizeF BrowserBadge::size() const
{
    QFont font = QApplication::font();
    font.setPixelSize(fontPixelSize());
    return {label_.width() + 2 * horizontalPadding,
            QFontMetricsF(font).height() + 2 * verticalPadding};
}

void BrowserBadge::paint(QPainter &painter, QPointF topRight) const
{
    const QSizeF badgeSize = size();
    const QRectF rect(topRight - QPointF(badgeSize.width(), 0), badgeSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundFill());
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    QFont font = QApplication::font();
    font.setPixelSize(fontPixelSize());
    label_.paint(painter, rect.left() + horizontalPadding,
                 rect.top() + verticalPadding + QFontMetricsF(font).ascent());
    painter.restore();
}

} // namespace pelorin
