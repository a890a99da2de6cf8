#pragma once

#include "core/search/SearchViewModel.h"

#include <QAbstractListModel>

namespace pelorin {

// The view model's results as rows, read lazily: a row's result is made only when a view asks
// for it, so a list of 10,000 results costs what its visible rows cost. The selected row is the
// view model's selection, not a Qt selection.
class ResultListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ResultRole = Qt::UserRole + 1, SelectedRole };

    explicit ResultListModel(SearchViewModel &viewModel, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    SearchViewModel &viewModel() const { return viewModel_; }
    // Shows the view model's current results, unless they are shown already. Views call it
    // before they act on a query change, which the view model announces before its results.
    void reload();

private:
    void selectionMoved();

    SearchViewModel &viewModel_;
    quint64 shownVersion_ = 0;
    int shownRows_ = 0;
    qint64 shownSelection_ = 0;
};

} // namespace pelorin
