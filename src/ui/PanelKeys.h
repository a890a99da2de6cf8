#pragma once

#include <Qt>

namespace pelorin {

// What a key does in the search panel: the one table of the keys the panel takes before the
// query field sees them. Any other key types into the field.
enum class PanelAction {
    none,
    submit,          // Return, keypad Enter
    dismiss,         // Escape
    moveUp,          // Up
    moveDown,        // Down
    pickVisibleRow,  // Alt+1 … Alt+9
    copyURL,         // Ctrl+C
    copyTitleAndURL, // Ctrl+Shift+C
    closeTab,        // Ctrl+W, Shift+Delete
};

struct PanelKey {
    PanelAction action = PanelAction::none;
    int place = 0; // for pickVisibleRow: 1 to 9
    // While the query field has selected text the key is the field's (Ctrl+C copies it,
    // Shift+Delete cuts it).
    bool yieldsToFieldSelection = false;

    friend bool operator==(const PanelKey &, const PanelKey &) = default;
};

// The action of a key pressed with these modifiers; the keypad flag is ignored.
PanelKey panelKey(int key, Qt::KeyboardModifiers modifiers);

// Whether the key's release is taken from the field too: the field never sees a key it did not
// see pressed.
bool takesRelease(PanelAction action);

} // namespace pelorin
