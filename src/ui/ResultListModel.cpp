#include "ui/ResultListModel.h"

#include <limits>

namespace pelorin {

ResultListModel::ResultListModel(SearchViewModel &viewModel, QObject *parent)
    : QAbstractListModel(parent)
    , viewModel_(viewModel)
    , shownVersion_(viewModel.resultsVersion())
    , shownRows_(int(std::min<qsizetype>(viewModel.resultCount(), std::numeric_limits<int>::max())))
    , shownSelection_(viewModel.selectedIndex())
    , rows_(size_t(shownRows_))
{
    connect(&viewModel_, &SearchViewModel::resultsChanged, this, &ResultListModel::reload);
    connect(&viewModel_, &SearchViewModel::selectedIndexChanged, this,
            &ResultListModel::selectionMoved);
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownRows_;
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shownRows_)
        return {};
    switch (role) {
    case SelectedRole:
        return index.row() == viewModel_.selectedIndex();
    case Qt::DisplayRole:
        return row(index.row()).result.tab.title;
    default:
        return {};
    }
}

const ShownResult &ResultListModel::row(int position) const
{
    std::unique_ptr<const ShownResult> &shown = rows_.at(size_t(position));
    if (!shown)
        shown = std::make_unique<const ShownResult>(viewModel_.result(position));
    return *shown;
}

void ResultListModel::reload()
{
    if (shownVersion_ == viewModel_.resultsVersion())
        return;
    beginResetModel();
    shownVersion_ = viewModel_.resultsVersion();
    shownRows_ =
        int(std::min<qsizetype>(viewModel_.resultCount(), std::numeric_limits<int>::max()));
    shownSelection_ = viewModel_.selectedIndex();
    rows_.clear();
    rows_.resize(size_t(shownRows_));
    endResetModel();
}

void ResultListModel::selectionMoved()
{
    // Rows of results no longer shown are not repainted: a reset is on its way.
    if (shownVersion_ != viewModel_.resultsVersion())
        return;
    const qint64 previous = shownSelection_;
    shownSelection_ = viewModel_.selectedIndex();
    for (const qint64 row : {previous, shownSelection_}) {
        if (row >= 0 && row < shownRows_)
            emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    }
}

} // namespace pelorin
