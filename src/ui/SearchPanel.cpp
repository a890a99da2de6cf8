#include "ui/SearchPanel.h"

#include "core/Log.h"
#include "ui/SearchView.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

namespace pelorin {

namespace {

QString repeatFlag(const QKeyEvent &event)
{
    return event.isAutoRepeat() ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The window manager is bypassed on X11: mapping a managed window waits for the manager to
// frame and place it, tens of milliseconds on a busy desktop, and the panel must appear in the
// frame after the hotkey. Unmanaged, it is on every desktop, out of task bars and above what
// is under it by nature, and takes the keyboard itself (WindowActivation).
SearchPanel::SearchPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Pelorin"));
    setFixedSize(SearchView::panelWidth, SearchView::panelHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keys reach the window before the widget that has the focus: the filter on the window sees
    // them first.
    create();
    windowHandle()->installEventFilter(this);
}

void SearchPanel::setContent(QWidget *content)
{
    content->setParent(this);
    layout()->addWidget(content);
}

void SearchPanel::setTranslucent(bool translucent)
{
    if (translucent) {
        clearMask();
        return;
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), SearchView::cornerRadius, SearchView::cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

bool SearchPanel::isNavigationKey(const QKeyEvent &event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Down:
    case Qt::Key_Up:
        return true;
    default:
        return false;
    }
}

bool SearchPanel::interceptKey(const QKeyEvent &event)
{
    if (!isNavigationKey(event))
        return false;
    std::function<void()> *callback = nullptr;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        LOG_DEFAULT(Log::panel(), QStringLiteral("panel keyDown \u21a9"));
        callback = &onSubmit;
        break;
    case Qt::Key_Escape:
        LOG_DEFAULT(Log::panel(), QStringLiteral("panel keyDown \u238b"));
        callback = &onEscape;
        break;
    case Qt::Key_Down:
        LOG_DEFAULT(Log::panel(),
                    QStringLiteral("panel keyDown \u2193 (repeat=%1)").arg(repeatFlag(event)));
        callback = &onMoveDown;
        break;
    default: // Up
        LOG_DEFAULT(Log::panel(),
                    QStringLiteral("panel keyDown \u2191 (repeat=%1)").arg(repeatFlag(event)));
        callback = &onMoveUp;
        break;
    }
    if (*callback)
        (*callback)();
    return true;
}

bool SearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::KeyPress)
            return interceptKey(static_cast<const QKeyEvent &>(*event));
        // Their releases go nowhere either: the field never sees any of the four keys.
        if (event->type() == QEvent::KeyRelease)
            return isNavigationKey(static_cast<const QKeyEvent &>(*event));
        // The window paints its frame while it handles the exposure; told after it, a listener
        // that starts heavy work leaves that frame alone.
        if (event->type() == QEvent::Expose && awaitingFirstFrame_)
            QMetaObject::invokeMethod(this, &SearchPanel::reportFirstFrame, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SearchPanel::showEvent(QShowEvent *event)
{
    activatedSinceShown_ = isActiveWindow();
    awaitingFirstFrame_ = true;
    QWidget::showEvent(event);
}

void SearchPanel::reportFirstFrame()
{
    if (!awaitingFirstFrame_ || !isVisible() || !windowHandle()->isExposed())
        return;
    awaitingFirstFrame_ = false;
    emit firstFrameShown();
}

bool SearchPanel::catchUpActivation()
{
    // Hidden, the panel stops being the active widget at once, while the toolkit keeps its
    // window as the focus window for a moment longer. Shown again within that moment, the
    // window system's focus-in changes nothing there and so never reaches the widget.
    if (!isVisible() || isActiveWindow() || windowHandle() == nullptr ||
        QGuiApplication::focusWindow() != windowHandle())
        return false;
    LOG_DEBUG(Log::panel(), QStringLiteral("panel activation caught up"));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(this);
    QT_WARNING_POP
    return true;
}

void SearchPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        LOG_DEBUG(
            Log::panel(),
            QStringLiteral("panel active=%1 visible=%2").arg(isActiveWindow()).arg(isVisible()));
        if (isActiveWindow())
            activatedSinceShown_ = true;
        else if (isVisible())
            emit deactivated();
    }
    QWidget::changeEvent(event);
}

} // namespace pelorin
