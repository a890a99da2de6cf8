#pragma once

#include <QLineEdit>

namespace pelorin {

class SearchViewModel;

// The query field: one borderless, backgroundless line bound both ways to the view model's
// query. Each new focus request of the view model selects the whole text on the next turn of
// the event loop, so the next keystroke replaces the old query.
class SpotlightTextField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int fontPixelSize = 18;

    SpotlightTextField(SearchViewModel &viewModel, const QString &placeholder,
                       QWidget *parent = nullptr);

private:
    void showQuery();
    void focusNonceChanged();
    void focusAndSelectAll();

    SearchViewModel &viewModel_;
    qint64 lastFocusNonce_;
};

} // namespace pelorin
