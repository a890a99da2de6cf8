#pragma once

#include "core/hotkey/HotkeyCombo.h"

#include <QString>
#include <optional>

namespace pelorin {

// The stored combination as each desktop's shortcut settings write it. Each gives nothing (an
// empty text) for a key without a name there, so that no half-written binding reaches a desktop.
namespace ShortcutNotation {

// GNOME's accelerators (gsettings, GTK): "<Control><Alt>space".
QString gnomeAccelerator(const HotkeyCombo &combo);
// sway's and i3's bindsym: "Ctrl+Mod1+space".
QString swayBinding(const HotkeyCombo &combo);
// Hyprland's bind: "CTRL ALT, space".
QString hyprlandBinding(const HotkeyCombo &combo);
// The freedesktop shortcuts notation the GlobalShortcuts portal takes as a preferred trigger:
// "CTRL+ALT+space".
QString portalTrigger(const HotkeyCombo &combo);
// KDE's global shortcuts take Qt's key code, modifiers included.
std::optional<int> qtKeyCode(const HotkeyCombo &combo);

} // namespace ShortcutNotation

} // namespace pelorin
