#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace pelorin {

// The stored macOS virtual key codes (ANSI layout), translated to X11 key symbols and back, and
// to the symbols' XKB names, which desktops' shortcut settings are written in.
namespace KeySymbols {

// Nothing for a key code that is no key of an ANSI keyboard (or a modifier key itself).
std::optional<quint32> keysym(quint32 keyCode);
// Upper- and lower-case letter symbols both give the letter's key; nothing for other symbols.
std::optional<quint32> keyCode(quint32 keysym);
// The key's XKB name ("space", "a", "F5", "KP_Enter"); empty where `keysym` gives nothing.
QString name(quint32 keyCode);

} // namespace KeySymbols

} // namespace pelorin
