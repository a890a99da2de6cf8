#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace pelorin {

// How a line of text and its highlighted characters look.
struct HighlightStyle {
    QFont font;
    // Fixed, not derived from `font`: highlights of a small line are drawn at body size.
    QFont highlightFont;
    QColor baseColor;
    QColor highlightColor;
    Qt::TextElideMode elideMode = Qt::ElideRight;
};

// One line of text with some of its characters highlighted, cut with an ellipsis to fit a width.
// Highlight positions count user-perceived characters (grapheme clusters) of the text from 0;
// positions past the end are ignored. A highlighted character that stays visible after the cut
// stays highlighted; one that is cut away disappears with it.
class HighlightedText {
public:
    // What does not depend on the style or the width: the text's character boundaries and its
    // highlighted UTF-16 ranges. A list makes it once per row and lays the row out on each paint.
    struct Prepared {
        QString text;
        QList<qsizetype> boundaries; // graphemeBoundaries(text)
        struct Range {
            int start = 0;
            int length = 0;
            friend bool operator==(const Range &, const Range &) = default;
        };
        QList<Range> highlights; // in order, touching ones merged

        Prepared() = default;
        Prepared(const QString &shown, const QList<qsizetype> &highlighted);
    };

    HighlightedText(const QString &text, const QList<qsizetype> &highlights,
                    const HighlightStyle &style, qreal width);
    HighlightedText(const Prepared &prepared, const HighlightStyle &style, qreal width);

    // The text as shown: the whole text, or what is left of it around the ellipsis.
    const QString &displayedText() const { return displayed_; }
    // The highlighted UTF-16 ranges of the displayed text, in order, adjacent ones merged.
    const QList<QTextLayout::FormatRange> &highlightRanges() const { return ranges_; }
    bool isElided() const { return elided_; }
    qreal width() const;

    // Draws the line with its baseline at `baseline`, starting at `left`.
    void paint(QPainter &painter, qreal left, qreal baseline) const;

    // The UTF-16 offset at which each grapheme cluster of `text` starts, then the text's length.
    static QList<qsizetype> graphemeBoundaries(const QString &text);

private:
    void layOut(const QString &text, const QList<QTextLayout::FormatRange> &ranges);

    HighlightStyle style_;
    QString displayed_;
    QList<QTextLayout::FormatRange> ranges_;
    QTextLayout layout_;
    bool elided_ = false;
};

} // namespace pelorin
