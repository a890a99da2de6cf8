#pragma once

#include <QString>
#include <Qt>

namespace pelorin {

// A key combination the way Linux desktops write shortcuts: Qt's native text ("Ctrl+Alt+Space"),
// with Super for the key Qt calls Meta (Command on macOS).
QString shortcutText(Qt::KeyboardModifiers modifiers, Qt::Key key);

} // namespace pelorin
