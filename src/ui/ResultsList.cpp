#include "ui/ResultsList.h"

#include "core/Log.h"
#include "ui/ResultListModel.h"
#include "ui/ResultRowDelegate.h"
#include "ui/TabIcons.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace pelorin {

ResultsList::ResultsList(ResultListModel &model, TabIcons &icons, QWidget *parent)
    : QListView(parent)
    , model_(model)
    , delegate_(new ResultRowDelegate(icons, this))
    , icons_(icons)
{
    setModel(&model_);
    setItemDelegate(delegate_);
    // Every row has the same height: the view lays out 10,000 rows without asking each.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(ResultRowDelegate::rowHeight / 2);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral(
        "QListView { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: palette(mid); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));

    connect(&model_.viewModel(), &SearchViewModel::scrollTriggerChanged, this,
            &ResultsList::scrollToRequestedRow);
    connect(&icons_, &TabIcons::changed, viewport(), qOverload<>(&QWidget::update));
}

void ResultsList::scrollToRequestedRow()
{
    SearchViewModel &viewModel = model_.viewModel();
    model_.reload();
    const ScrollTrigger trigger = viewModel.scrollTrigger();
    const qint64 count = model_.rowCount();
    if (trigger.index < 0 || trigger.index >= count) {
        LOG_DEFAULT(
            Log::panel(),
            QStringLiteral("scroll onChange nonce=%1 \u2014 idx=%2 out of bounds (count=%3)")
                .arg(trigger.nonce)
                .arg(trigger.index)
                .arg(count));
        return;
    }
    LOG_DEFAULT(Log::panel(),
                QStringLiteral("scroll onChange nonce=%1 \u2192 scrollTo idx=%2 id=%3")
                    .arg(trigger.nonce)
                    .arg(trigger.index)
                    .arg(model_.row(int(trigger.index)).result.id()));
    scrollTo(model_.index(int(trigger.index)), QAbstractItemView::EnsureVisible);
}

void ResultsList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0 && row != hoveredRow_ && onHover)
        onHover(row);
    hoveredRow_ = row;
}

void ResultsList::leaveEvent(QEvent *event)
{
    hoveredRow_ = -1;
    QListView::leaveEvent(event);
}

void ResultsList::mousePressEvent(QMouseEvent *event)
{
    pressedRow_ =
        event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
}

void ResultsList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    const bool clicked = event->button() == Qt::LeftButton && row >= 0 && row == pressedRow_;
    pressedRow_ = -1;
    if (clicked && onSelect)
        onSelect(row, model_.row(row).result.tab);
}

void ResultsList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click already activated the row; the second one is not another activation.
    event->accept();
}

int ResultsList::visibleRow(int place) const
{
    if (place < 1)
        return -1;
    const int height = viewport()->height();
    int row = indexAt(QPoint(ResultRowDelegate::listPadding + 1, 0)).row();
    if (row < 0)
        return -1;
    // The top row may be mostly scrolled away.
    if (visualRect(model_.index(row)).center().y() < 0)
        ++row;
    row += place - 1;
    if (row >= model_.rowCount() || visualRect(model_.index(row)).center().y() >= height)
        return -1;
    return row;
}

void ResultsList::setDigitHints(bool shown)
{
    if (digitHints_ == shown)
        return;
    digitHints_ = shown;
    viewport()->update();
}

void ResultsList::paintEvent(QPaintEvent *event)
{
    int first = -1;
    int last = -1;
    if (digitHints_) {
        first = visibleRow(1);
        for (int place = 1; place <= 9 && visibleRow(place) >= 0; ++place)
            last = visibleRow(place);
    }
    delegate_->setDigitHints(first, last);
    QListView::paintEvent(event);
    // A favicon that arrived late fades in over a few frames.
    if (icons_.isFading())
        QTimer::singleShot(16, viewport(), qOverload<>(&QWidget::update));
}

} // namespace pelorin
