#include "ui/ResultListModel.h"

#include <limits>

namespace pelorin {

ResultListModel::ResultListModel(SearchViewModel &viewModel, QObject *parent)
    : QAbstractListModel(parent)
    , viewModel_(viewModel)
    , shownVersion_(viewModel.resultsVersion())
    , shownRows_(int(std::min<qsizetype>(viewModel.resultCount(), std::numeric_limits<int>::max())))
    , shownSelection_(viewModel.selectedIndex())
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
    case ResultRole:
        return QVariant::fromValue(viewModel_.result(index.row()));
    case SelectedRole:
        return index.row() == viewModel_.selectedIndex();
    case Qt::DisplayRole:
        return viewModel_.result(index.row()).tab.title;
    default:
        return {};
    }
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
    endResetModel();
}

void ResultListModel::selectionMoved()
{
    const qint64 previous = shownSelection_;
    shownSelection_ = viewModel_.selectedIndex();
    for (const qint64 row : {previous, shownSelection_}) {
        if (row >= 0 && row < shownRows_)
            emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    }
}

} // namespace pelorin
