#pragma once

#include "core/PlatformTexts.h"
#include "core/browsers/TabFetchFailure.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace pelorin {

// Names the browsers whose tabs could not be read, and why, above the results, and what a
// command of the panel could not do (a tab that did not close). The text can be selected and
// copied.
class FailuresBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLines = 4;

    explicit FailuresBanner(QWidget *parent = nullptr);

    void setFailures(const QList<TabFetchFailure> &failures);
    // One sentence after the failures; empty for none.
    void setNotice(const QString &notice);
    bool isEmpty() const { return failures_.isEmpty() && notice_.isEmpty(); }
    QString text() const;
    // Whether the banner offers to connect a browser (one was not connected).
    bool offersConnect() const;

    // "Google Chrome: … · Firefox: …"; a message that names its browser first is not prefixed
    // with the name again.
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
    void showText();

    QLabel *symbol_;
    QLabel *summary_;
    QPushButton *connect_;
    QString failures_;
    QString notice_;
};

} // namespace pelorin
