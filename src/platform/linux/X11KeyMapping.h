#pragma once

#include <QtCore/qnamespace.h>
#include <QtGlobal>
#include <optional>

namespace pelorin {

// The stored macOS virtual key codes (ANSI layout) and Carbon modifier bits, translated to X11
// key symbols and to Qt's modifiers. Command is Super (Qt's Meta), Option is Alt.
namespace X11KeyMapping {

// Nothing for a key code that is no key of an ANSI keyboard (or a modifier key itself).
std::optional<quint32> keysym(quint32 keyCode);
// Upper- and lower-case letter symbols both give the letter's key; nothing for other symbols.
std::optional<quint32> keyCode(quint32 keysym);

Qt::KeyboardModifiers qtModifiers(quint32 carbonModifiers);
// Modifiers without a Carbon counterpart (keypad, group switch) are ignored.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);

} // namespace X11KeyMapping

} // namespace pelorin
