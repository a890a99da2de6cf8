#pragma once

#include "core/hotkey/HotkeyCombo.h"

#include <QWidget>
#include <functional>

namespace pelorin {

// The box in which the user records a new global hotkey. Idle it shows the current combination;
// a click turns it to recording ("Press keys…"), and the next key pressed with at least one of
// Ctrl, Alt, Shift or Super becomes the new combination. Escape cancels; a key without a modifier
// is refused with a beep and recording goes on. Keyboard focus alone never starts recording.
class HotkeyRecorder final : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 180;
    static constexpr int preferredHeight = 28;
    static constexpr qreal cornerRadius = 6;

    explicit HotkeyRecorder(QWidget *parent = nullptr);
    // Ends a recording still going on, so that the global hotkey is never left suspended.
    ~HotkeyRecorder() override;

    // Each captured combination.
    std::function<void(const HotkeyCombo &)> onCapture;
    // Recording started and ended. The owner suspends the global hotkey in between, so that the
    // current combination can be recorded too instead of being swallowed by the grab.
    std::function<void()> onRecordingStarted;
    std::function<void()> onRecordingEnded;
    // Sounds the refusal of a key without a modifier; QApplication::beep unless replaced.
    std::function<void()> beep;

    void display(const HotkeyCombo &combo);
    const HotkeyCombo &currentCombo() const { return currentCombo_; }
    bool isRecording() const { return isRecording_; }
    // What the box shows: the combination, or the prompt while recording.
    QString text() const;

    // A combination the way this desktop writes shortcuts: "Ctrl+Alt+Space", with Super for the
    // Command key.
    static QString displayText(const HotkeyCombo &combo);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void startRecording();
    void endRecording();
    void finishRecording();

    HotkeyCombo currentCombo_;
    bool isRecording_ = false;
};

} // namespace pelorin
