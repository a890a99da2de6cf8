#include "ui/SpotlightTextField.h"

#include "core/search/SearchViewModel.h"

#include <QApplication>
#include <QTimer>

namespace pelorin {

SpotlightTextField::SpotlightTextField(SearchViewModel &viewModel, const QString &placeholder,
                                       QWidget *parent)
    : QLineEdit(parent)
    , viewModel_(viewModel)
    , lastFocusNonce_(viewModel.focusNonce())
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setAutoFillBackground(false);
    QFont font = QApplication::font();
    font.setPixelSize(fontPixelSize);
    setFont(font);
    setPlaceholderText(placeholder);
    setText(viewModel_.query());

    // Every edit writes the whole text; a query set from outside is copied in unless it is
    // what the field already shows, so typing never meets its own echo.
    connect(this, &QLineEdit::textEdited, &viewModel_, &SearchViewModel::setQuery);
    connect(&viewModel_, &SearchViewModel::queryChanged, this, &SpotlightTextField::showQuery);
    connect(&viewModel_, &SearchViewModel::focusNonceChanged, this,
            &SpotlightTextField::focusNonceChanged);
    // The window's focus goes here once the field is in its window.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void SpotlightTextField::showQuery()
{
    if (text() != viewModel_.query())
        setText(viewModel_.query());
}

void SpotlightTextField::focusNonceChanged()
{
    if (viewModel_.focusNonce() == lastFocusNonce_)
        return;
    lastFocusNonce_ = viewModel_.focusNonce();
    QTimer::singleShot(0, this, &SpotlightTextField::focusAndSelectAll);
}

void SpotlightTextField::focusAndSelectAll()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

} // namespace pelorin
