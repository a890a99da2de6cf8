#include "ui/TrayMenu.h"

#include "core/hotkey/ModifierMapping.h"
#include "ui/ShortcutText.h"
#include "ui/SymbolIcons.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyle>

namespace pelorin {

namespace {

// The first function-key character; Fn is this plus n - 1.
constexpr char16_t functionKeyF1 = 0xF704;
constexpr int functionKeyCount = 35;

std::optional<Qt::Key> qtKey(const QString &keyEquivalent)
{
    if (keyEquivalent.size() != 1)
        return std::nullopt;
    const char16_t c = keyEquivalent.front().unicode();
    switch (c) {
    case u'\r':
        return Qt::Key_Return;
    case u'\t':
        return Qt::Key_Tab;
    case u'\x1B':
        return Qt::Key_Escape;
    case u' ':
        return Qt::Key_Space;
    default:
        break;
    }
    if (c >= functionKeyF1 && c < functionKeyF1 + functionKeyCount)
        return Qt::Key(Qt::Key_F1 + (c - functionKeyF1));
    if (c >= u'a' && c <= u'z')
        return Qt::Key(Qt::Key_A + (c - u'a'));
    // Qt's keys for printable ASCII are the characters' own codes.
    if (c > u' ' && c < 0x7F)
        return Qt::Key(c);
    return std::nullopt;
}

} // namespace

TrayMenu::TrayMenu(MenuBarMenu &model, QWidget *parent)
    : QMenu(parent)
    , model_(model)
{
    for (const MenuBarRow &row : model_.rows()) {
        if (row.isSeparator) {
            rowActions_.push_back(addSeparator());
            continue;
        }
        QAction *action = addAction(actionText(row));
        action->setEnabled(row.enabled);
        if (const std::optional<MenuBarAction> kind = row.action) {
            connect(action, &QAction::triggered, this, [this, kind] { model_.trigger(*kind); });
        }
        rowActions_.push_back(action);
    }
    drawIcons();
    connect(&model_, &MenuBarMenu::searchItemChanged, this,
            [this] { searchAction()->setText(actionText(model_.searchItem())); });
}

void TrayMenu::drawIcons()
{
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const std::vector<MenuBarRow> &rows = model_.rows();
    // A palette or style may change while the rows are still being added.
    if (rowActions_.size() != rows.size())
        return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].isSeparator)
            rowActions_[i]->setIcon(SymbolIcons::menuIcon(rows[i].symbolName, palette(), side));
    }
}

void TrayMenu::changeEvent(QEvent *event)
{
    // The desktop switched between light and dark: the drawn symbols follow the text.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawIcons();
    QMenu::changeEvent(event);
}

bool TrayMenu::ownsKeyEquivalent(const MenuBarRow &row)
{
    return row.action && *row.action != MenuBarAction::search;
}

void TrayMenu::addKeyEquivalents(QWidget &window)
{
    for (const MenuBarRow &row : model_.rows()) {
        const std::optional<QKeyCombination> keys = keyCombination(row);
        if (!keys || !ownsKeyEquivalent(row))
            continue;
        auto *action = new QAction(row.title, &window);
        action->setShortcut(QKeySequence(*keys));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, kind = *row.action] { model_.trigger(kind); });
        window.addAction(action);
    }
}

void TrayMenu::keyPressEvent(QKeyEvent *event)
{
    // The open menu has the keyboard, so the keys it shows are its to handle.
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    for (const MenuBarRow &row : model_.rows()) {
        if (!ownsKeyEquivalent(row) || !row.enabled || keyCombination(row) != pressed)
            continue;
        event->accept();
        close();
        model_.trigger(*row.action);
        return;
    }
    QMenu::keyPressEvent(event);
}

std::optional<QKeyCombination> TrayMenu::keyCombination(const MenuBarRow &row)
{
    const std::optional<Qt::Key> key = qtKey(row.keyEquivalent);
    if (!key)
        return std::nullopt;
    // The platform's default menu modifier is Control here, as Command is on macOS.
    const Qt::KeyboardModifiers modifiers =
        row.keyEquivalentModifierMask
            ? ModifierMapping::qtModifiers(
                  HotkeyCombo::carbonModifiersFrom(*row.keyEquivalentModifierMask))
            : Qt::ControlModifier;
    return QKeyCombination(modifiers, *key);
}

QString TrayMenu::keyEquivalentText(const MenuBarRow &row)
{
    const std::optional<QKeyCombination> keys = keyCombination(row);
    return keys ? shortcutText(keys->keyboardModifiers(), keys->key()) : QString();
}

QString TrayMenu::actionText(const MenuBarRow &row)
{
    // QMenu draws what follows a tab in the shortcut column.
    const QString keys = keyEquivalentText(row);
    return keys.isEmpty() ? row.title : row.title + u'\t' + keys;
}

} // namespace pelorin
