#pragma once

#include <QWidget>
#include <functional>

class QKeyEvent;

namespace pelorin {

// The floating panel that holds the search view: a frameless tool window above other windows,
// transparent around the view's rounded content. It takes the keyboard without being a main
// window, and turns Return or keypad Enter, Escape, Up and Down into the four callbacks before
// any child sees them (Shift and keypad allowed; with Control, Alt or Super held the key goes its
// normal way). A key of the four is consumed even when its callback is unset.
class SearchPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanel(QWidget *parent = nullptr);

    std::function<void()> onMoveUp;
    std::function<void()> onMoveDown;
    std::function<void()> onSubmit;
    std::function<void()> onEscape;

    // Puts the view in the panel, filling it.
    void setContent(QWidget *content);
    // Without a compositor transparent pixels show black: the window is cut to the rounded
    // shape of its content instead.
    void setTranslucent(bool translucent);

    // Whether the key event is one of the four, and calls its callback when it is.
    bool interceptKey(const QKeyEvent &event);
    // Return, keypad Enter, Escape, Up or Down, without Control, Alt or Super.
    static bool isNavigationKey(const QKeyEvent &event);

    // Whether the panel has been the active window since it was last shown.
    bool wasActivatedSinceShown() const { return activatedSinceShown_; }
    // Makes the panel the active widget window when the window system gave its window the
    // focus but the widget layer missed it; returns whether it did.
    bool catchUpActivation();

signals:
    // The panel stopped being the active window (another window took the focus).
    void deactivated();
    // The window system showed the panel's first frame since it was last shown.
    void firstFrameShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void reportFirstFrame();

    bool activatedSinceShown_ = false;
    bool awaitingFirstFrame_ = false;
};

} // namespace pelorin
