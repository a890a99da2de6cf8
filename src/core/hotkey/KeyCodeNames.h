#pragma once

#include <QString>
#include <QtGlobal>

namespace pelorin {

// Display names and menu key equivalents of macOS virtual key codes. Keys outside the table
// (punctuation, keypad, arrows, Delete, F13 and above …) show "·" and have no menu equivalent.
namespace KeyCodeNames {

QString name(quint32 keyCode);
QString menuKeyEquivalent(quint32 keyCode);

} // namespace KeyCodeNames

} // namespace pelorin
