/*
 * Clears the Meta flag before Qt formats the combination, then puts Super+ in front, so Meta with
 * Alt+Space reads Super+Alt+Space.
 */
#include "ui/ShortcutText.h"

#include <QKeySequence>

namespace pelorin {

QString shortcutText(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    const bool super = modifiers.testFlag(Qt::MetaModifier);
    modifiers.setFlag(Qt::MetaModifier, false);
    const QString text =
        QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::NativeText);
    return super ? QStringLiteral("Super+") + text : text;
}

} // namespace pelorin
