#include "ui/EmptyStateView.h"

#include "ui/PanelColors.h"
#include "ui/SymbolIcons.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

EmptyStateView::EmptyStateView(QWidget *parent)
    : QWidget(parent)
    , symbol_(new QLabel(this))
    , text_(new QLabel(this))
    , connect_(new QPushButton(QStringLiteral("Connect a Browser\u2026"), this))
    , keys_(new QLabel(keyHelp(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    layout->addWidget(text_, 0, Qt::AlignHCenter);
    layout->addWidget(connect_, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(keys_, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    // The query field keeps the keyboard: the button is for the mouse.
    connect_->setFlat(true);
    connect_->setFocusPolicy(Qt::NoFocus);
    connect_->setCursor(Qt::PointingHandCursor);
    connect(connect_, &QPushButton::clicked, this, &EmptyStateView::connectRequested);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    text_->setFont(font);
    QFont small = QApplication::font();
    small.setPixelSize(11);
    keys_->setFont(small);
    keys_->setAlignment(Qt::AlignCenter);
    refresh();
}

void EmptyStateView::setHasQuery(bool hasQuery)
{
    if (hasQuery == hasQuery_)
        return;
    hasQuery_ = hasQuery;
    refresh();
}

QString EmptyStateView::keyHelp()
{
    return QStringLiteral("Enter  open the selected tab    \u00b7    Escape  close the panel\n"
                          "Up / Down  move the selection    \u00b7    Alt+1 \u2026 Alt+9  open "
                          "that row\n"
                          "Ctrl+C  copy the URL    \u00b7    Ctrl+Shift+C  copy title \u2014 URL\n"
                          "Ctrl+W or Shift+Delete  close the tab    \u00b7    audible, muted, "
                          "pinned  find tabs by state");
}

QString EmptyStateView::symbolName() const
{
    return hasQuery_ ? QStringLiteral("magnifyingglass") : QStringLiteral("safari");
}

QString EmptyStateView::text() const
{
    return hasQuery_ ? QStringLiteral("No matching tabs") : QStringLiteral("No open browser tabs");
}

bool EmptyStateView::offersConnect() const
{
    return !connect_->isHidden();
}

void EmptyStateView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void EmptyStateView::refresh()
{
    const QColor secondary = PanelColors::from(palette()).secondary;
    // A light symbol at 40: its drawing fills about 44 pixels.
    symbol_->setPixmap(
        SymbolIcons::tinted(symbolName(), QSize(44, 44), secondary, devicePixelRatioF()));
    text_->setText(text());
    connect_->setVisible(!hasQuery_);
    QPalette linkPalette = connect_->palette();
    linkPalette.setColor(QPalette::ButtonText, PanelColors::from(palette()).accent);
    connect_->setPalette(linkPalette);
    QPalette textPalette = text_->palette();
    textPalette.setColor(QPalette::WindowText, secondary);
    text_->setPalette(textPalette);
    keys_->setPalette(textPalette);
}

} // namespace pelorin
