#include "ui/FailuresBanner.h"

#include "ui/PanelColors.h"
#include "ui/SymbolIcons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

namespace pelorin {

FailuresBanner::FailuresBanner(QWidget *parent)
    : QWidget(parent)
    , symbol_(new QLabel(this))
    , summary_(new QLabel(this))
    , connect_(new QPushButton(QStringLiteral("Connect\u2026"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    layout->addWidget(summary_, 1, Qt::AlignVCenter);
    layout->addWidget(connect_, 0, Qt::AlignVCenter);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    summary_->setFont(font);
    // The query field keeps the keyboard: the button is for the mouse.
    connect_->setFont(font);
    connect_->setFlat(true);
    connect_->setFocusPolicy(Qt::NoFocus);
    connect_->setCursor(Qt::PointingHandCursor);
    connect_->hide();
    connect(connect_, &QPushButton::clicked, this, &FailuresBanner::connectRequested);
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setMaximumHeight(int(QFontMetricsF(font).lineSpacing() * maxLines + 1));
    summary_->setCursor(Qt::IBeamCursor);
    refreshColors();
}

QString FailuresBanner::message(const TabProviderError &error, const PlatformTexts &texts)
{
    switch (error.kind()) {
    case TabProviderError::Kind::notAuthorized:
        return texts.notAuthorizedSummary;
    case TabProviderError::Kind::scriptFailed:
        return error.message();
    case TabProviderError::Kind::invalidResponse:
        return QStringLiteral("invalid AppleScript response");
    }
    return {};
}

QString FailuresBanner::summary(const QList<TabFetchFailure> &failures, const PlatformTexts &texts)
{
    QStringList pieces;
    for (const TabFetchFailure &failure : failures) {
        const QString name = failure.browser.displayName();
        const QString said = message(failure.error, texts);
        pieces.append(said.startsWith(name + u' ') ? said : name + QStringLiteral(": ") + said);
    }
    return pieces.join(QStringLiteral(" \u00b7 "));
}

void FailuresBanner::setFailures(const QList<TabFetchFailure> &failures)
{
    failures_ = summary(failures);
    showText();
    connect_->setVisible(std::any_of(failures.begin(), failures.end(), [](const auto &failure) {
        return failure.error.kind() == TabProviderError::Kind::notAuthorized;
    }));
}

void FailuresBanner::setNotice(const QString &notice)
{
    notice_ = notice;
    showText();
}

void FailuresBanner::showText()
{
    QStringList parts;
    for (const QString *part : {&failures_, &notice_}) {
        if (!part->isEmpty())
            parts << *part;
    }
    summary_->setText(parts.join(QStringLiteral(" \u00b7 ")));
}

bool FailuresBanner::offersConnect() const
{
    return !connect_->isHidden();
}

QString FailuresBanner::text() const
{
    return summary_->text();
}

void FailuresBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelColors::withOpacity(PanelColors::from(palette()).orange, 0.12));
}

void FailuresBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
    QWidget::changeEvent(event);
}

void FailuresBanner::refreshColors()
{
    const PanelColors colors = PanelColors::from(palette());
    symbol_->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle.fill"),
                                           QSize(13, 13), colors.orange, devicePixelRatioF()));
    QPalette textPalette = summary_->palette();
    textPalette.setColor(QPalette::WindowText, colors.secondary);
    summary_->setPalette(textPalette);
    QPalette linkPalette = connect_->palette();
    linkPalette.setColor(QPalette::ButtonText, colors.accent);
    connect_->setPalette(linkPalette);
}

} // namespace pelorin
