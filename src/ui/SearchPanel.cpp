#include "ui/SearchPanel.h"

#include "core/Log.h"
#include "ui/PanelColors.h"
#include "ui/PanelKeys.h"
#include "ui/SearchView.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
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

// One layer of the shadow: the content's shape moved down, blurred, at an opacity.
struct ShadowLayer {
    qreal offsetY;
    qreal blur; // about the Gaussian's standard deviation
    qreal lightOpacity;
    qreal darkOpacity;
};

// A wide soft shadow that lifts the panel off the desktop, and a tight one that keeps its edge.
constexpr ShadowLayer shadowLayers[] = {
    {10, 10, 0.34, 0.70},
    {1, 1.5, 0.16, 0.45},
};

// A running mean over 2 × radius + 1 values, those outside the line counting as zero.
void boxBlurLine(const uchar *in, uchar *out, int count, qsizetype stride, int radius)
{
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i <= radius && i < count; ++i)
        sum += in[i * stride];
    for (int i = 0; i < count; ++i) {
        out[i * stride] = uchar((sum + width / 2) / width);
        if (const int entering = i + radius + 1; entering < count)
            sum += in[entering * stride];
        if (const int leaving = i - radius; leaving >= 0)
            sum -= in[leaving * stride];
    }
}

// Three box blurs each way come close to a Gaussian blur, at a cost that does not grow with it.
void blur(QImage &alpha, int radius)
{
    if (radius <= 0)
        return;
    QImage scratch(alpha.size(), QImage::Format_Alpha8);
    const qsizetype line = alpha.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < alpha.height(); ++y)
            boxBlurLine(alpha.constScanLine(y), scratch.scanLine(y), alpha.width(), 1, radius);
        for (int x = 0; x < alpha.width(); ++x)
            boxBlurLine(scratch.constBits() + x, alpha.bits() + x, alpha.height(), line, radius);
    }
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
    // Drawn now rather than at the first showing, which it would delay by a few milliseconds.
    shadow_ = shadowImage(devicePixelRatioF(), PanelColors::isDark(palette()));
    shadowDark_ = PanelColors::isDark(palette());
}

void SearchPanel::setContent(QWidget *content)
{
    content->setParent(this);
    layout()->addWidget(content);
}

void SearchPanel::setTranslucent(bool translucent)
{
    const QPoint contentOnScreen = pos() + contentGeometry().topLeft();
    hasShadow_ = translucent;
    const int margin = translucent ? shadowMargin : 0;
    layout()->setContentsMargins(margin, margin, margin, margin);
    setFixedSize(SearchView::panelWidth + 2 * margin, SearchView::panelHeight + 2 * margin);
    moveContentTo(contentOnScreen);
    if (translucent) {
        clearMask();
    } else {
        setMask(SearchView::shape(contentGeometry()));
    }
    update();
}

QRect SearchPanel::contentGeometry() const
{
    const int margin = hasShadow_ ? shadowMargin : 0;
    return {margin, margin, SearchView::panelWidth, SearchView::panelHeight};
}

void SearchPanel::moveContentTo(QPoint topLeft)
{
    move(topLeft - contentGeometry().topLeft());
}

QImage SearchPanel::shadowImage(qreal devicePixelRatio, bool dark)
{
    const QSize size(SearchView::panelWidth + 2 * shadowMargin,
                     SearchView::panelHeight + 2 * shadowMargin);
    const QRectF content(shadowMargin, shadowMargin, SearchView::panelWidth,
                         SearchView::panelHeight);
    const qreal radius = SearchView::cornerRadius;
    // Blurred at scale 1 whatever the screen's: nothing of a soft shadow needs more pixels, and
    // the first showing waits for it.
    QImage blurred(size, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    {
        QPainter painter(&blurred);
        for (const ShadowLayer &layer : shadowLayers) {
            QImage alpha(size, QImage::Format_Alpha8);
            alpha.fill(0);
            {
                QPainter shape(&alpha);
                shape.setRenderHint(QPainter::Antialiasing);
                shape.setPen(Qt::NoPen);
                shape.setBrush(Qt::black);
                shape.drawRoundedRect(content.translated(0, layer.offsetY), radius, radius);
            }
            blur(alpha, qRound(layer.blur));
            painter.setOpacity(dark ? layer.darkOpacity : layer.lightOpacity);
            painter.drawImage(QPoint(0, 0), alpha);
        }
    }
    QImage shadow((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(devicePixelRatio);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), blurred);
    // Nothing under the content, cut at the screen's scale: the content's background is a
    // little translucent, and stays as light.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(content, radius, radius);
    return shadow;
}

void SearchPanel::paintEvent(QPaintEvent *)
{
    if (!hasShadow_)
        return;
    const qreal ratio = devicePixelRatioF();
    const bool dark = PanelColors::isDark(palette());
    if (shadow_.isNull() || shadow_.size() != (QSizeF(size()) * ratio).toSize() ||
        shadow_.devicePixelRatio() != ratio || shadowDark_ != dark) {
        shadow_ = shadowImage(ratio, dark);
        shadowDark_ = dark;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), shadow_);
}

bool SearchPanel::interceptKey(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Alt) {
        if (onAltHeld)
            onAltHeld(true);
        return false;
    }
    const PanelKey key = panelKey(event.key(), event.modifiers());
    const auto run = [](const std::function<void()> &callback) {
        if (callback)
            callback();
        return true;
    };
    switch (key.action) {
    case PanelAction::none:
        return false;
    case PanelAction::submit:
        LOG_DEFAULT(Log::panel(), QStringLiteral("panel keyDown \u21a9"));
        return run(onSubmit);
    case PanelAction::dismiss:
        LOG_DEFAULT(Log::panel(), QStringLiteral("panel keyDown \u238b"));
        return run(onEscape);
    case PanelAction::moveDown:
        LOG_DEFAULT(Log::panel(),
                    QStringLiteral("panel keyDown \u2193 (repeat=%1)").arg(repeatFlag(event)));
        return run(onMoveDown);
    case PanelAction::moveUp:
        LOG_DEFAULT(Log::panel(),
                    QStringLiteral("panel keyDown \u2191 (repeat=%1)").arg(repeatFlag(event)));
        return run(onMoveUp);
    case PanelAction::pickVisibleRow:
        LOG_DEFAULT(Log::panel(), QStringLiteral("panel keyDown alt+%1").arg(key.place));
        if (onPickVisibleRow)
            onPickVisibleRow(key.place);
        return true;
    case PanelAction::copyURL:
    case PanelAction::copyTitleAndURL:
        return onCopy && onCopy(key.action == PanelAction::copyTitleAndURL);
    case PanelAction::closeTab:
        LOG_DEFAULT(Log::panel(), QStringLiteral("panel keyDown close"));
        return onCloseSelected && onCloseSelected(key.yieldsToFieldSelection);
    }
    return false;
}

bool SearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::KeyPress)
            return interceptKey(static_cast<const QKeyEvent &>(*event));
        // Their releases go nowhere either: the field never sees any of the four keys.
        if (event->type() == QEvent::KeyRelease) {
            const auto &key = static_cast<const QKeyEvent &>(*event);
            if (key.key() == Qt::Key_Alt && onAltHeld)
                onAltHeld(false);
            return takesRelease(panelKey(key.key(), key.modifiers()).action);
        }
        // The window paints its frame while it handles the exposure; told after it, a listener
        // that starts heavy work leaves that frame alone.
        if (event->type() == QEvent::Expose && awaitingFirstFrame_)
            QMetaObject::invokeMethod(this, &SearchPanel::reportFirstFrame, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SearchPanel::hideEvent(QHideEvent *event)
{
    if (onAltHeld)
        onAltHeld(false);
    QWidget::hideEvent(event);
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
        // Alt's release goes to the window that has the keyboard by then.
        if (!isActiveWindow() && onAltHeld)
            onAltHeld(false);
    }
    QWidget::changeEvent(event);
}

} // namespace pelorin
