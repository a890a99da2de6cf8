#pragma once

#include "core/PlatformTexts.h"
#include "core/browsers/TabFetchFailure.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace pelorin {

// Names the browsers whose tabs could not be read, and why, above the results. The text can be
// selected and copied.
class FailuresBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLines = 4;

    explicit FailuresBanner(QWidget *parent = nullptr);

    void setFailures(const QList<TabFetchFailure> &failures);
    QString text() const;
    // Whether the banner offers to connect a browser (one was not connected).
    bool offersConnect() const;

    // "Google Chrome: … · Arc: …"
    static QString summary(const QList<TabFetchFailure> &failures,
                           const PlatformTexts &texts = PlatformTexts::current());
    // The message for one failure.
    static QString message(const TabProviderError &error,
                           const PlatformTexts &texts = PlatformTexts::current());

signals:
    void connectRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshColors();

    QLabel *symbol_;
    QLabel *summary_;
    QPushButton *connect_;
};

} // namespace pelorin
