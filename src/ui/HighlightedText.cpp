#include "ui/HighlightedText.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace pelorin {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

using Range = HighlightedText::Prepared::Range;

// The highlighted positions as UTF-16 ranges of the text, merged where they touch.
QList<Range> rangesOf(const QList<qsizetype> &boundaries, QList<qsizetype> highlights)
{
    const qsizetype characters = boundaries.size() - 1;
    std::sort(highlights.begin(), highlights.end());
    QList<Range> ranges;
    for (const qsizetype position : highlights) {
        if (position < 0 || position >= characters)
            continue;
        const auto start = int(boundaries[position]);
        const auto end = int(boundaries[position + 1]);
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length >= start) {
            Range &last = ranges.last();
            last.length = std::max(last.length, end - last.start);
            continue;
        }
        ranges.append({start, end - start});
    }
    return ranges;
}

// The parts of `ranges` inside [from, to), moved by `shift`.
void appendClipped(QList<QTextLayout::FormatRange> &out,
                   const QList<QTextLayout::FormatRange> &ranges, int from, int to, int shift)
{
    for (const QTextLayout::FormatRange &range : ranges) {
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, to);
        if (start < end)
            out.append({start + shift, end - start, range.format});
    }
}

} // namespace

HighlightedText::Prepared::Prepared(const QString &shown, const QList<qsizetype> &highlighted)
    : text(shown)
    , boundaries(graphemeBoundaries(shown))
    , highlights(rangesOf(boundaries, highlighted))
{
}

HighlightedText::HighlightedText(const QString &text, const QList<qsizetype> &highlights,
                                 const HighlightStyle &style, qreal width)
    : HighlightedText(Prepared(text, highlights), style, width)
{
}

HighlightedText::HighlightedText(const Prepared &prepared, const HighlightStyle &style, qreal width)
    : style_(style)
{
    QTextCharFormat format;
    format.setFont(style.highlightFont);
    format.setForeground(style.highlightColor);
    const QString &text = prepared.text;
    const QList<qsizetype> &boundaries = prepared.boundaries;
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(prepared.highlights.size());
    for (const Range &range : prepared.highlights)
        ranges.append({range.start, range.length, format});
    layOut(text, ranges);
    if (layout_.lineCount() == 0 || layout_.lineAt(0).naturalTextWidth() <= width)
        return;

    // Where each character starts on the unelided line; the cut falls between characters.
    const QTextLine line = layout_.lineAt(0);
    const qreal total = line.naturalTextWidth();
    auto xAt = [&](qsizetype boundary) { return line.cursorToX(int(boundaries[boundary])); };
    const qreal budget =
        std::max<qreal>(0, width - QFontMetricsF(style.font).horizontalAdvance(ellipsis));
    const qsizetype characters = boundaries.size() - 1;

    // The line's x grows with the character position, so each cut is a binary search (URLs
    // run to thousands of characters).
    auto lastFitting = [&](qsizetype from, qsizetype to, qreal limit) {
        // the last k in [from, to] with xAt(k) - xAt(from) <= limit
        const qreal origin = xAt(from);
        qsizetype low = from, high = to;
        while (low < high) {
            const qsizetype middle = low + (high - low + 1) / 2;
            if (xAt(middle) - origin <= limit)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    auto firstFitting = [&](qsizetype from, qsizetype to, qreal limit) {
        // the first m in [from, to] with total - xAt(m) <= limit
        qsizetype low = from, high = to;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (total - xAt(middle) <= limit)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };

    qsizetype keepFront = 0;         // characters kept before the ellipsis
    qsizetype backFrom = characters; // first character kept after it
    if (style.elideMode == Qt::ElideMiddle) {
        keepFront = lastFitting(0, characters, budget / 2);
        backFrom = firstFitting(keepFront, characters, budget - xAt(keepFront));
    } else if (style.elideMode == Qt::ElideLeft) {
        backFrom = firstFitting(0, characters, budget);
    } else {
        keepFront = lastFitting(0, characters, budget);
    }

    const int frontEnd = int(boundaries[keepFront]);
    const int backStart = int(boundaries[backFrom]);
    QString shown = text.left(frontEnd) + ellipsis + text.mid(backStart);
    QList<QTextLayout::FormatRange> shownRanges;
    appendClipped(shownRanges, ranges, 0, frontEnd, 0);
    appendClipped(shownRanges, ranges, backStart, int(text.size()),
                  frontEnd + int(ellipsis.size()) - backStart);
    elided_ = true;
    layOut(shown, shownRanges);
}

void HighlightedText::layOut(const QString &text, const QList<QTextLayout::FormatRange> &ranges)
{
    displayed_ = text;
    ranges_ = ranges;
    layout_.clearLayout();
    layout_.setText(text);
    layout_.setFont(style_.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.setFormats(ranges);
    layout_.beginLayout();
    QTextLine line = layout_.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout_.endLayout();
}

qreal HighlightedText::width() const
{
    return layout_.lineCount() > 0 ? layout_.lineAt(0).naturalTextWidth() : 0;
}

void HighlightedText::paint(QPainter &painter, qreal left, qreal baseline) const
{
    if (layout_.lineCount() == 0)
        return;
    const QTextLine line = layout_.lineAt(0);
    painter.save();
    painter.setPen(style_.baseColor);
    layout_.draw(&painter, QPointF(left, baseline - line.ascent()));
    painter.restore();
}

QList<qsizetype> HighlightedText::graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.append(next);
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

} // namespace pelorin
