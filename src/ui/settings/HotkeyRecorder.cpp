#include "ui/settings/HotkeyRecorder.h"

#include "core/Log.h"
#include "core/PlatformDefaults.h"
#include "core/hotkey/KeyCodeNames.h"
#include "core/hotkey/ModifierMapping.h"
#include "core/hotkey/QtKeyMapping.h"
#include "ui/ShortcutText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

namespace pelorin {

namespace {

constexpr quint32 escapeKeyCode = 53;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HotkeyRecorder::HotkeyRecorder(QWidget *parent)
    : QWidget(parent)
    , beep([] { QApplication::beep(); })
    , currentCombo_(PlatformDefaults::current().hotkey)
{
    // Tab reaches the box, but only a click starts recording.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Shortcut"));
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    setFont(medium);
}

HotkeyRecorder::~HotkeyRecorder()
{
    // The focus-out that QWidget's destructor may send no longer reaches this class.
    if (isRecording_) {
        isRecording_ = false;
        if (onRecordingEnded)
            onRecordingEnded();
    }
}

void HotkeyRecorder::display(const HotkeyCombo &combo)
{
    currentCombo_ = combo;
    setAccessibleDescription(displayText(combo));
    update();
}

QString HotkeyRecorder::text() const
{
    return isRecording_ ? QStringLiteral("Press keys…") : displayText(currentCombo_);
}

QString HotkeyRecorder::displayText(const HotkeyCombo &combo)
{
    Qt::KeyboardModifiers modifiers = ModifierMapping::qtModifiers(combo.carbonModifiers);
    if (const std::optional<QtKeyMapping::QtKey> key = QtKeyMapping::qtKey(combo.keyCode)) {
        if (key->keypad)
            modifiers |= Qt::KeypadModifier;
        return shortcutText(modifiers, key->key);
    }
    // A key this keyboard has no name for: the modifiers as they are written, then the name the
    // key table gives it.
    const QString withSpace = shortcutText(modifiers, Qt::Key_Space);
    const QString space = shortcutText({}, Qt::Key_Space);
    return withSpace.left(withSpace.size() - space.size()) + KeyCodeNames::name(combo.keyCode);
}

QSize HotkeyRecorder::sizeHint() const
{
    return {preferredWidth, preferredHeight};
}

bool HotkeyRecorder::event(QEvent *event)
{
    if (isRecording_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // While recording every key is the recorder's: no shortcut of the window fires.
            event->accept();
            return true;
        case QEvent::KeyPress:
            // Tab and Shift+Tab would otherwise move the focus before keyPressEvent sees them.
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void HotkeyRecorder::paintEvent(QPaintEvent *)
{
    const QPalette &colors = palette();
    const QColor accent = colors.color(QPalette::Highlight);
    const QColor label = colors.color(QPalette::Text);
    QColor fill = colors.color(QPalette::Base);
    QColor border = label;
    border.setAlphaF(0.18f);
    QColor textColor = label;
    if (hasFocus() && !isRecording_) {
        // Reached with Tab: the desktop's focus indication, nothing more.
        border = accent;
        border.setAlphaF(0.7f);
    }
    if (isRecording_) {
        fill = accent;
        fill.setAlphaF(0.15f);
        border = accent;
        textColor.setAlphaF(0.55f);
    }
    if (!isEnabled())
        textColor = colors.color(QPalette::Disabled, QPalette::Text);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(box, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(box);
    painter.setPen(textColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, width() - 8));
}

void HotkeyRecorder::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    startRecording();
}

void HotkeyRecorder::keyPressEvent(QKeyEvent *event)
{
    // A modifier pressed on its own is the first half of a combination, not a key of its own;
    // neither logged nor refused.
    if (QtKeyMapping::isModifierKey(event->key())) {
        if (isRecording_)
            event->accept();
        else
            QWidget::keyPressEvent(event);
        return;
    }
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    const std::optional<quint32> keyCode = QtKeyMapping::keyCode(event->key(), keypad);
    const quint64 flags = QtKeyMapping::eventModifierFlags(event->modifiers());
    // A key without a key code of its own (a media key, Print …) is logged as -1.
    LOG_DEFAULT(Log::hotkey(), QStringLiteral("recorder keyDown code=%1 flags=%2 isRecording=%3")
                                   .arg(keyCode ? qint64(*keyCode) : qint64(-1))
                                   .arg(flags, 0, 16)
                                   .arg(boolText(isRecording_)));
    if (!isRecording_) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (keyCode == escapeKeyCode) {
        LOG_DEFAULT(Log::hotkey(), QStringLiteral("recorder cancel by Esc"));
        finishRecording();
        return;
    }
    const quint32 modifiers = HotkeyCombo::carbonModifiersFrom(flags);
    if (modifiers == 0) {
        LOG_DEFAULT(Log::hotkey(), QStringLiteral("recorder reject — no modifier"));
        if (beep)
            beep();
        return;
    }
    if (!keyCode) {
        // Nothing could be stored, and nothing could be grabbed again from the stored form.
        LOG_DEFAULT(Log::hotkey(), QStringLiteral("recorder reject — key without a key code"));
        if (beep)
            beep();
        return;
    }
    const HotkeyCombo captured{*keyCode, modifiers};
    LOG_DEFAULT(Log::hotkey(),
                QStringLiteral("recorder CAPTURED %1").arg(captured.displayString()));
    display(captured);
    if (onCapture)
        onCapture(captured);
    finishRecording();
}

void HotkeyRecorder::focusInEvent(QFocusEvent *event)
{
    LOG_DEFAULT(Log::hotkey(), QStringLiteral("recorder becomeFirstResponder (no auto-record)"));
    update();
    QWidget::focusInEvent(event);
}

void HotkeyRecorder::focusOutEvent(QFocusEvent *event)
{
    endRecording();
    QWidget::focusOutEvent(event);
}

void HotkeyRecorder::startRecording()
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (isRecording_)
        return;
    isRecording_ = true;
    update();
    if (onRecordingStarted)
        onRecordingStarted();
}

void HotkeyRecorder::endRecording()
{
    const bool wasRecording = isRecording_;
    isRecording_ = false;
    update();
    LOG_DEFAULT(Log::hotkey(), QStringLiteral("recorder resignFirstResponder → isRecording=false"));
    if (wasRecording && onRecordingEnded)
        onRecordingEnded();
}

void HotkeyRecorder::finishRecording()
{
    // Giving up the focus ends recording; a box without the focus (its window inactive) ends it
    // directly.
    if (hasFocus())
        clearFocus();
    if (isRecording_)
        endRecording();
}

} // namespace pelorin
