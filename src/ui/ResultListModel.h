#pragma once

#include "core/search/SearchViewModel.h"
#include "ui/ShownResult.h"

#include <QAbstractListModel>
#include <memory>
#include <vector>

namespace pelorin {

// The view model's results as rows, read lazily: a row's result is made only when a view first
// asks for it, with its highlights prepared, and kept until the results change, so a list of
// 10,000 results costs what its visible rows cost, once. The selected row is the view model's
// selection, not a Qt selection.
class ResultListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SelectedRole = Qt::UserRole + 1 };

    explicit ResultListModel(SearchViewModel &viewModel, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The result shown at `row` (0 ≤ row < rowCount()).
    const ShownResult &row(int row) const;
    SearchViewModel &viewModel() const { return viewModel_; }
    // Shows the view model's current results, unless they are shown already.
    void reload();

private:
    void selectionMoved();

    SearchViewModel &viewModel_;
    quint64 shownVersion_ = 0;
    int shownRows_ = 0;
    qint64 shownSelection_ = 0;
    // By row; null until the row is first read.
    mutable std::vector<std::unique_ptr<const ShownResult>> rows_;
};

} // namespace pelorin
