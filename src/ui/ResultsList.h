#pragma once

#include "core/search/SearchResult.h"

#include <QListView>
#include <functional>

namespace pelorin {

class ResultListModel;
class ResultRowDelegate;
class TabIcons;

// The scrolling list of result rows. It never takes the keyboard (the query field keeps it);
// the pointer selects the row it enters without scrolling, a click selects and activates
// exactly the clicked row, and each scroll request of the view model brings its row fully into
// view with the least movement.
class ResultsList final : public QListView {
    Q_OBJECT
public:
    ResultsList(ResultListModel &model, TabIcons &icons, QWidget *parent = nullptr);

    // A click on the row at this position, with its tab.
    std::function<void(qint64 position, const Tab &tab)> onSelect;
    // The pointer entered the row at this position.
    std::function<void(qint64)> onHover;

    ResultListModel &resultModel() const { return model_; }

    // The row at `place` (1 for the top) among those in view, a row counting when at least
    // half of it shows; -1 when fewer rows are in view.
    int visibleRow(int place) const;
    // Draws the first nine visible rows' digits over them, while Alt is held.
    void setDigitHints(bool shown);
    bool showsDigitHints() const { return digitHints_; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scrollToRequestedRow();

    ResultListModel &model_;
    ResultRowDelegate *delegate_;
    TabIcons &icons_;
    int hoveredRow_ = -1;
    int pressedRow_ = -1;
    bool digitHints_ = false;
};

} // namespace pelorin
