#pragma once

#include "ui/PanelColors.h"
#include "ui/ShownResult.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace pelorin {

class TabIcons;

// Paints one result row: the tab's icon, its title above its URL with the matched characters
// highlighted, the tab's state symbols after its title and its window after its URL, and on the
// right the browser badge above the account badge. Only rows in view are painted.
class ResultRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 46;
    static constexpr int rowSpacing = 2;
    static constexpr int listPadding = 6; // left and right of the rows
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;
    static constexpr int itemSpacing = 10;
    static constexpr int cornerRadius = 6;
    static constexpr int maxBadgeWidth = 180;
    static constexpr int stateSymbolSide = 12;
    static constexpr int stateSymbolSpacing = 4;

    explicit ResultRowDelegate(TabIcons &icons, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Paints a row for a result into `rect` (the row's own rectangle, without the list padding).
    // `reservedRight`: room kept free at the right edge (for a digit hint).
    void paintRow(QPainter &painter, const QRectF &rect, const ShownResult &shown, bool isSelected,
                  const QPalette &palette, qreal reservedRight = 0) const;
    // Rows `first` to `last` get their place from 1 drawn at their right edge; none when
    // `first` is -1.
    void setDigitHints(int first, int last);
    // The width a digit hint takes at a row's right edge, the badges making way for it.
    static constexpr int digitHintRoom = 24;
    // The digit hint, 1 to 9, at the right edge of a row painted into `rect`.
    static void paintDigitHint(QPainter &painter, const QRectF &rect, int digit, bool isSelected,
                               const QPalette &palette);

private:
    static qreal stateSymbolsWidth(const ShownResult &shown);
    // The state symbols in a row from `left`, centred on `middle`.
    void paintStateSymbols(QPainter &painter, const ShownResult &shown, qreal left, qreal middle,
                           bool isSelected, const PanelColors &colors) const;
    QPixmap stateSymbol(const QString &name, const QColor &color, qreal ratio) const;

    TabIcons &icons_;
    // Drawn once per symbol, colour and scale: a repaint draws a few dozen.
    mutable QHash<QString, QPixmap> symbols_;
    int firstHinted_ = -1;
    int lastHinted_ = -1;
};

} // namespace pelorin
