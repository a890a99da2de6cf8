#pragma once

#include "ui/HighlightedText.h"
#include "ui/PanelColors.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace pelorin {

// A capsule label on the right of a result row: the browser's name, or, subtle and tinted, the
// tab's account hint. Long texts are cut in the middle to `maxWidth`.
class BrowserBadge {
public:
    struct Options {
        bool isSelected = false;
        bool subtle = false;
        std::optional<QColor> tint;
        QList<qsizetype> highlights;
    };

    static constexpr qreal horizontalPadding = 6;
    static constexpr qreal verticalPadding = 2;
    static constexpr qreal cornerRadius = 4;

    BrowserBadge(const QString &text, const Options &options, const PanelColors &colors,
                 qreal maxWidth);

    int fontPixelSize() const { return options_.subtle ? 9 : 10; }
    QColor textColor() const;
    QColor backgroundFill() const;
    QColor highlightColor() const;
    QSizeF size() const;
    // Draws the badge with its top-right corner at `topRight`.
    void paint(QPainter &painter, QPointF topRight) const;

    const HighlightedText &label() const { return label_; }

private:
    HighlightStyle style() const;

    Options options_;
    PanelColors colors_;
    HighlightedText label_;
};

} // namespace pelorin
