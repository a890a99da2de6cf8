#pragma once

#include "core/browsers/Tab.h"

#include <QRegion>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace pelorin {

class EmptyStateView;
class FailuresBanner;
class ResultListModel;
class ResultsList;
class SearchViewModel;
class SpotlightTextField;
class TabIcons;

// The whole content of the search panel, 640 × 420: the query row, a divider, the failures
// banner when a browser failed, then the results or the empty state, on a rounded background.
class SearchView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 640;
    static constexpr int panelHeight = 420;
    static constexpr qreal cornerRadius = 10;

    SearchView(SearchViewModel &viewModel, TabIcons &icons,
               std::function<void(const Tab &)> onActivate, std::function<void()> onCancel,
               QWidget *parent = nullptr);

    // The rounded shape of the content in `rect`, whole pixels only: what a window cut to it
    // shows without a compositor.
    static QRegion shape(const QRect &rect);

    // Without a compositor the panel is drawn opaque, and its edge as a solid line of its own,
    // since no shadow sets it off the windows behind.
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }

    SpotlightTextField &queryField() const { return *queryField_; }
    ResultsList &resultsList() const { return *resultsList_; }
    EmptyStateView &emptyState() const { return *emptyState_; }
    FailuresBanner &failuresBanner() const { return *banner_; }
    // A sentence in the banner, after the failures, until it is replaced; empty removes it.
    void showNotice(const QString &notice);

signals:
    // The user asked to connect a browser, from the empty state or the failures banner.
    void connectRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showResultsOrEmptyState();
    void showFailures();

    SearchViewModel &viewModel_;
    std::function<void(const Tab &)> onActivate_;
    std::function<void()> onCancel_;
    ResultListModel *model_;
    SpotlightTextField *queryField_;
    FailuresBanner *banner_;
    ResultsList *resultsList_;
    EmptyStateView *emptyState_;
    QStackedLayout *resultsOrEmpty_;
    bool opaque_ = false;
};

} // namespace pelorin
