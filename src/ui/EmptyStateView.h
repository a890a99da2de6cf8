#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace pelorin {

// Shown in place of the list when there are no results: a symbol and one line of text, centred,
// with the panel's keys in small print below.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    // A query that finds nothing, or no tabs at all.
    void setHasQuery(bool hasQuery);
    bool hasQuery() const { return hasQuery_; }

    // The panel's keys, one per line, as the empty state and the About page list them.
    static QString keyHelp();

    QString symbolName() const;
    QString text() const;
    // Without any tab, the view offers to connect a browser.
    bool offersConnect() const;

signals:
    void connectRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    bool hasQuery_ = false;
    QLabel *symbol_;
    QLabel *text_;
    QPushButton *connect_;
    QLabel *keys_;
};

} // namespace pelorin
