#pragma once

#include <QtCore/qnamespace.h>
#include <QtGlobal>

namespace pelorin {

// The stored Carbon modifier bits as Qt's modifiers and back. Command is Super (Qt's Meta),
// Option is Alt.
namespace ModifierMapping {

Qt::KeyboardModifiers qtModifiers(quint32 carbonModifiers);
// Modifiers without a Carbon counterpart (keypad, group switch) are ignored.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);

} // namespace ModifierMapping

} // namespace pelorin
