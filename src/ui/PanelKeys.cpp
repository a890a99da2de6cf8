#include "ui/PanelKeys.h"

#include <array>

namespace pelorin {

namespace {

struct Binding {
    int key;
    Qt::KeyboardModifiers held;
    // Held or not: Shift does not change what the arrows, Return and Escape do.
    Qt::KeyboardModifiers alsoAllowed;
    PanelAction action;
    bool yieldsToFieldSelection;
};

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers control = Qt::ControlModifier;

const std::array bindings{
    Binding{Qt::Key_Return, none, shift, PanelAction::submit, false},
    Binding{Qt::Key_Enter, none, shift, PanelAction::submit, false},
    Binding{Qt::Key_Escape, none, shift, PanelAction::dismiss, false},
    Binding{Qt::Key_Up, none, shift, PanelAction::moveUp, false},
    Binding{Qt::Key_Down, none, shift, PanelAction::moveDown, false},
    Binding{Qt::Key_C, control, none, PanelAction::copyURL, true},
    Binding{Qt::Key_C, control | shift, none, PanelAction::copyTitleAndURL, true},
    Binding{Qt::Key_W, control, none, PanelAction::closeTab, false},
    Binding{Qt::Key_Delete, shift, none, PanelAction::closeTab, true},
};

} // namespace

PanelKey panelKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::AltModifier && key >= Qt::Key_1 && key <= Qt::Key_9)
        return {PanelAction::pickVisibleRow, key - Qt::Key_0, false};
    for (const Binding &binding : bindings) {
        if (binding.key == key && (held & ~binding.alsoAllowed) == binding.held)
            return {binding.action, 0, binding.yieldsToFieldSelection};
    }
    return {};
}

bool takesRelease(PanelAction action)
{
    switch (action) {
    case PanelAction::submit:
    case PanelAction::dismiss:
    case PanelAction::moveUp:
    case PanelAction::moveDown:
    case PanelAction::pickVisibleRow:
        return true;
    case PanelAction::none:
    case PanelAction::copyURL:
    case PanelAction::copyTitleAndURL:
    case PanelAction::closeTab:
        return false;
    }
    return false;
}

} // namespace pelorin
