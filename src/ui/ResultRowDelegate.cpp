#include "ui/ResultRowDelegate.h"

#include "ui/AccountColor.h"
#include "ui/BrowserBadge.h"
#include "ui/HighlightedText.h"
#include "ui/ResultListModel.h"
#include "ui/SymbolIcons.h"
#include "ui/TabIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

namespace {

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Highlights are drawn bold at body size whatever the line's own size.
QFont highlightFont()
{
    return systemFont(13, QFont::Bold);
}

} // namespace

ResultRowDelegate::ResultRowDelegate(TabIcons &icons, QObject *parent)
    : QStyledItemDelegate(parent)
    , icons_(icons)
{
}

QSize ResultRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight + rowSpacing};
}

void ResultRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const auto &model = static_cast<const ResultListModel &>(*index.model());
    const bool isSelected = index.row() == model.viewModel().selectedIndex();
    const QRectF row = QRectF(option.rect)
                           .adjusted(listPadding, 0, -listPadding, 0)
                           .adjusted(0, 0, 0, -rowSpacing);
    const bool hinted =
        firstHinted_ >= 0 && index.row() >= firstHinted_ && index.row() <= lastHinted_;
    paintRow(*painter, row, model.row(index.row()), isSelected, option.palette,
             hinted ? digitHintRoom : 0);
    if (hinted)
        paintDigitHint(*painter, row, index.row() - firstHinted_ + 1, isSelected, option.palette);
}

void ResultRowDelegate::setDigitHints(int first, int last)
{
    firstHinted_ = first;
    lastHinted_ = first >= 0 ? last : -1;
}

void ResultRowDelegate::paintDigitHint(QPainter &painter, const QRectF &rect, int digit,
                                       bool isSelected, const QPalette &palette)
{
    const PanelColors colors = PanelColors::from(palette);
    // A small key cap at the row's right edge, where the badges made way for it.
    constexpr qreal side = 18;
    const QRectF cap(rect.right() - 4 - side, rect.center().y() - side / 2, side, side);
    QColor text = colors.background;
    text.setAlpha(255);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isSelected ? QColor(Qt::white)
                                : PanelColors::withOpacity(colors.primary, 0.8));
    painter.drawRoundedRect(cap, 4, 4);
    painter.setFont(systemFont(12, QFont::Bold));
    painter.setPen(isSelected ? colors.accent : text);
    painter.drawText(cap, Qt::AlignCenter, QString::number(digit));
    painter.restore();
}

void ResultRowDelegate::paintRow(QPainter &painter, const QRectF &rect, const ShownResult &shown,
                                 bool isSelected, const QPalette &palette,
                                 qreal reservedRight) const
{
    const PanelColors colors = PanelColors::from(palette);
    const Tab &tab = shown.result.tab;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    }
    const QRectF content = rect.adjusted(horizontalPadding, verticalPadding,
                                         -horizontalPadding - reservedRight, -verticalPadding);

    // The icon, fitted into its square keeping its aspect ratio.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const TabIcons::Icon icon = icons_.icon(tab, ratio, colors.secondary);
    const QRectF iconBox(content.left(), content.center().y() - TabIcons::side / 2.0,
                         TabIcons::side, TabIcons::side);
    if (!icon.pixmap.isNull()) {
        const QSizeF drawn = (QSizeF(icon.pixmap.size()) / icon.pixmap.devicePixelRatio())
                                 .scaled(iconBox.size(), Qt::KeepAspectRatio);
        painter.setOpacity(icon.opacity);
        painter.drawPixmap(
            QRectF(iconBox.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn),
            icon.pixmap, QRectF(QPointF(0, 0), QSizeF(icon.pixmap.size())));
        painter.setOpacity(1.0);
    }

    // The badges, right-aligned, one above the other.
    const BrowserBadge browserBadge(tab.browser.displayName(),
                                    {isSelected, false, std::nullopt, shown.browserHighlights},
                                    colors, maxBadgeWidth);
    std::optional<BrowserBadge> accountBadge;
    if (tab.accountHint)
        accountBadge.emplace(*tab.accountHint,
                             BrowserBadge::Options{isSelected, true,
                                                   AccountColor::color(*tab.accountHint),
                                                   shown.accountHighlights},
                             colors, maxBadgeWidth);
    qreal badgesHeight = browserBadge.size().height();
    qreal badgesWidth = browserBadge.size().width();
    if (accountBadge) {
        badgesHeight += 2 + accountBadge->size().height();
        badgesWidth = std::max(badgesWidth, accountBadge->size().width());
    }
    qreal badgeTop = content.center().y() - badgesHeight / 2;
    browserBadge.paint(painter, QPointF(content.right(), badgeTop));
    if (accountBadge)
        accountBadge->paint(painter,
                            QPointF(content.right(), badgeTop + browserBadge.size().height() + 2));

    const QFont titleFont = systemFont(13, QFont::Medium);
    const QFont urlFont = systemFont(11, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF urlMetrics(urlFont);
    const qreal linesHeight = titleMetrics.height() + 2 + urlMetrics.height();
    const qreal top = content.center().y() - linesHeight / 2;
    const qreal urlBaseline = top + titleMetrics.height() + 2 + urlMetrics.ascent();

    // Title above URL, in what the badges leave; the tab's states follow its title, its window
    // its URL, and both keep their room when the text is cut.
    const qreal textLeft = iconBox.right() + itemSpacing;
    const qreal textWidth =
        std::max<qreal>(0, content.right() - badgesWidth - itemSpacing - textLeft);
    const qreal statesWidth = stateSymbolsWidth(shown);
    const QColor urlColor =
        isSelected ? PanelColors::withOpacity(Qt::white, 0.85) : colors.secondary;
    const QColor highlight = isSelected ? QColor(Qt::white) : colors.accent;
    std::optional<HighlightedText> window;
    if (!shown.windowLabel.text.isEmpty())
        window.emplace(
            shown.windowLabel,
            HighlightStyle{urlFont, highlightFont(), urlColor, highlight, Qt::ElideRight},
            textWidth / 2);
    const qreal inlineGap = 6;
    const HighlightedText title(
        shown.title,
        {titleFont, highlightFont(), isSelected ? QColor(Qt::white) : colors.primary, highlight,
         Qt::ElideRight},
        std::max<qreal>(0, textWidth - (statesWidth > 0 ? statesWidth + inlineGap : 0)));
    const HighlightedText url(
        shown.url, {urlFont, highlightFont(), urlColor, highlight, Qt::ElideMiddle},
        std::max<qreal>(0, textWidth - (window ? window->width() + 2 * inlineGap + 4 : 0)));
    title.paint(painter, textLeft, top + titleMetrics.ascent());
    url.paint(painter, textLeft, urlBaseline);
    if (statesWidth > 0)
        paintStateSymbols(painter, shown, textLeft + title.width() + inlineGap,
                          top + titleMetrics.height() / 2, isSelected, colors);
    if (window) {
        // A middle dot between address and window, as the badges' texts are set apart.
        const qreal dotX = textLeft + url.width() + inlineGap;
        painter.setPen(urlColor);
        painter.setFont(urlFont);
        painter.drawText(QPointF(dotX, urlBaseline), QStringLiteral("\u00b7"));
        window->paint(painter, dotX + 4 + inlineGap, urlBaseline);
    }
    painter.restore();
}

qreal ResultRowDelegate::stateSymbolsWidth(const ShownResult &shown)
{
    const auto count = qreal(shown.stateSymbols.size());
    return count > 0 ? count * stateSymbolSide + (count - 1) * stateSymbolSpacing : 0;
}

void ResultRowDelegate::paintStateSymbols(QPainter &painter, const ShownResult &shown, qreal left,
                                          qreal middle, bool isSelected,
                                          const PanelColors &colors) const
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QColor quiet = isSelected ? PanelColors::withOpacity(Qt::white, 0.85) : colors.secondary;
    // Sound and the tab a window shows are what people look for: they take the accent colour.
    const QColor marked = isSelected ? QColor(Qt::white) : colors.accent;
    qreal x = left;
    for (const QString &name : shown.stateSymbols) {
        const bool stands = name == QLatin1StringView("speaker.wave.2.fill") ||
                            name == QLatin1StringView("circle.fill");
        painter.drawPixmap(QPointF(x, middle - stateSymbolSide / 2.0),
                           stateSymbol(name, stands ? marked : quiet, ratio));
        x += stateSymbolSide + stateSymbolSpacing;
    }
}

QPixmap ResultRowDelegate::stateSymbol(const QString &name, const QColor &color, qreal ratio) const
{
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(ratio);
    auto found = symbols_.constFind(key);
    if (found == symbols_.cend())
        found =
            symbols_.insert(key, SymbolIcons::tintedSymbolic(
                                     name, QSize(stateSymbolSide, stateSymbolSide), color, ratio));
    return *found;
}

} // namespace pelorin
