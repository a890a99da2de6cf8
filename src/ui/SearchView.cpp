#include "ui/SearchView.h"

#include "core/search/SearchViewModel.h"
#include "ui/EmptyStateView.h"
#include "ui/FailuresBanner.h"
#include "ui/PanelColors.h"
#include "ui/ResultListModel.h"
#include "ui/ResultsList.h"
#include "ui/SpotlightTextField.h"
#include "ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// A one-pixel line between the query row and what follows.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(),
                         PanelColors::withOpacity(PanelColors::from(palette()).primary, 0.1));
    }
};

} // namespace

SearchView::SearchView(SearchViewModel &viewModel, TabIcons &icons,
                       std::function<void(const Tab &)> onActivate, std::function<void()> onCancel,
                       QWidget *parent)
    : QWidget(parent)
    , viewModel_(viewModel)
    , onActivate_(std::move(onActivate))
    , onCancel_(std::move(onCancel))
    , model_(new ResultListModel(viewModel, this))
    , queryField_(new SpotlightTextField(viewModel, QStringLiteral("Search tabs\u2026"), this))
    , banner_(new FailuresBanner(this))
    , resultsList_(new ResultsList(*model_, icons, this))
    , emptyState_(new EmptyStateView(this))
    , resultsOrEmpty_(new QStackedLayout)
{
    setFixedSize(panelWidth, panelHeight);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *magnifier = new QLabel(this);
    magnifier->setPixmap(SymbolIcons::tinted(QStringLiteral("magnifyingglass"), QSize(18, 18),
                                             PanelColors::from(palette()).secondary,
                                             devicePixelRatioF()));
    queryField_->setFixedHeight(22);
    auto *queryRow = new QHBoxLayout;
    queryRow->setContentsMargins(16, 14, 16, 14);
    queryRow->setSpacing(8);
    queryRow->addWidget(magnifier, 0, Qt::AlignVCenter);
    queryRow->addWidget(queryField_, 1, Qt::AlignVCenter);

    auto *listArea = new QVBoxLayout;
    listArea->setContentsMargins(0, 6, 0, 6); // clear spacers above and below the list
    listArea->addWidget(resultsList_);
    auto *listPage = new QWidget(this);
    listPage->setLayout(listArea);
    resultsOrEmpty_->addWidget(listPage);
    resultsOrEmpty_->addWidget(emptyState_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(queryRow);
    column->addWidget(new Divider(this));
    column->addWidget(banner_);
    column->addLayout(resultsOrEmpty_, 1);

    resultsList_->onSelect = [this](qint64 position, const Tab &tab) {
        viewModel_.select(position);
        if (onActivate_)
            onActivate_(tab);
    };
    resultsList_->onHover = [this](qint64 position) { viewModel_.select(position); };

    connect(&viewModel_, &SearchViewModel::resultsChanged, this,
            &SearchView::showResultsOrEmptyState);
    connect(&viewModel_, &SearchViewModel::failuresChanged, this, &SearchView::showFailures);
    connect(emptyState_, &EmptyStateView::connectRequested, this, &SearchView::connectRequested);
    connect(banner_, &FailuresBanner::connectRequested, this, &SearchView::connectRequested);
    showFailures();
    showResultsOrEmptyState();
}

void SearchView::showResultsOrEmptyState()
{
    model_->reload();
    const bool hasResults = model_->rowCount() > 0;
    // A query of spaces is a query here, although ranking treats it as empty.
    emptyState_->setHasQuery(!viewModel_.query().isEmpty());
    resultsOrEmpty_->setCurrentIndex(hasResults ? 0 : 1);
}

void SearchView::showFailures()
{
    banner_->setFailures(viewModel_.failures());
    banner_->setVisible(!banner_->isEmpty());
}

void SearchView::showNotice(const QString &notice)
{
    banner_->setNotice(notice);
    banner_->setVisible(!banner_->isEmpty());
}

QRegion SearchView::shape(const QRect &rect)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

void SearchView::setOpaque(bool opaque)
{
    if (opaque_ == opaque)
        return;
    opaque_ = opaque;
    update();
}

void SearchView::paintEvent(QPaintEvent *)
{
    const PanelColors colors = PanelColors::from(palette());
    QPainter painter(this);
    if (opaque_) {
        // The window is cut to the shape pixel by pixel, and what is not opaque shows black: the
        // shape's outer pixels in the edge colour, all others in the background's, none blended.
        const QRegion whole = shape(rect());
        QRegion inside = whole;
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            inside &= whole.translated(step);
        QColor background = colors.background;
        background.setAlpha(255);
        painter.fillRect(rect(), PanelColors::opaqueEdge(palette()));
        painter.setClipRegion(inside);
        painter.fillRect(rect(), background);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.background);
    painter.drawRoundedRect(outline, cornerRadius, cornerRadius);
}

} // namespace pelorin
