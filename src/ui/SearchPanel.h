#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace pelorin {

// The floating panel that holds the search view: a frameless tool window above other windows,
// transparent around the view's rounded content. Where a compositor blends it with what lies
// behind, it draws the content's soft shadow in a margin of its own, since no window manager draws
// one for such a window; without one it is cut to the content's shape. It takes the keyboard
// without being a main window, and turns the keys of its table (PanelKeys.h) into callbacks before
// any child sees them; holding Alt shows the rows' digits.
class SearchPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanel(QWidget *parent = nullptr);

    std::function<void()> onMoveUp;
    std::function<void()> onMoveDown;
    std::function<void()> onSubmit;
    std::function<void()> onEscape;
    // Alt+1 … Alt+9: the place, 1 to 9, of the visible row to pick.
    std::function<void(int)> onPickVisibleRow;
    // Ctrl+C, or Ctrl+Shift+C `withTitle`; returns whether it copied. When it did not, the key
    // goes its normal way and the query field copies its selection.
    std::function<bool(bool withTitle)> onCopy;
    // Alt went down or up.
    std::function<void(bool held)> onAltHeld;
    // Ctrl+W or Shift+Delete: close the selected tab. `unlessFieldSelection` (Shift+Delete): not
    // while the query field has selected text. Returns whether it closed one; when it did not,
    // the key goes its normal way.
    std::function<bool(bool unlessFieldSelection)> onCloseSelected;

    // Room around the content for the shadow: the shadow reaches this far out below, less above.
    static constexpr int shadowMargin = 32;

    // Puts the view in the panel, filling it but for the shadow's margin.
    void setContent(QWidget *content);
    // With a compositor the window grows by the shadow's margin and draws the shadow there;
    // without one transparent pixels show black, so the window is the content's size, cut to its
    // rounded shape. The content keeps its place on screen either way.
    void setTranslucent(bool translucent);
    bool hasShadow() const { return hasShadow_; }
    // Where the content is in the window.
    QRect contentGeometry() const;
    // Moves the window so that the content's top-left corner is at `topLeft`, in screen
    // coordinates.
    void moveContentTo(QPoint topLeft);
    // The shadow for the window with its margin: black, translucent, nothing under the content.
    static QImage shadowImage(qreal devicePixelRatio, bool dark);

    // Runs the callback of a key of the panel's table (PanelKeys.h); returns whether the key is
    // consumed. Return, Enter, Escape, the arrows and Alt+digits are consumed even when their
    // callback is unset.
    bool interceptKey(const QKeyEvent &event);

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
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void reportFirstFrame();

    bool activatedSinceShown_ = false;
    bool awaitingFirstFrame_ = false;
    bool hasShadow_ = false;
    // Drawn once for the window's size, scale and palette.
    QImage shadow_;
    bool shadowDark_ = false;
};

} // namespace pelorin
