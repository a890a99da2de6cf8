#pragma once

#include "script/SyntaxTree.h"

// The object model of `tell application id`: the nodes that name windows and tabs of a
// ScriptableApplication, items of lists and their properties, and the statement that changes them.
namespace pelorin::syntax {

enum class ElementClass { window, tab, item };
enum class Property {
    id,
    title,
    url,
    name,
    index,
    activeTabIndex,
    currentTab,
    audible,
    muted,
    pinned,
    lastAccessed,
};

QString propertyName(Property property);
QString elementClassName(ElementClass elementClass);

struct Count final : Expression {
    explicit Count(ExpressionPointer operand)
        : operand(std::move(operand))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ExpressionPointer operand;
};

// `window 2`, `tab i of win`, `item 3 of L`. Without a container, windows belong to the
// application of the innermost tell.
struct Element final : Expression {
    Element(ElementClass elementClass, ExpressionPointer index, ExpressionPointer container)
        : elementClass(elementClass)
        , index(std::move(index))
        , container(std::move(container))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ElementClass elementClass;
    ExpressionPointer index;
    ExpressionPointer container; // may be null
};

// `windows`, `every tab of win`, `items of L`.
struct Every final : Expression {
    Every(ElementClass elementClass, ExpressionPointer container)
        : elementClass(elementClass)
        , container(std::move(container))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ElementClass elementClass;
    ExpressionPointer container; // may be null
};

// `id of win`; over a list of objects it gives the list of their properties.
struct PropertyOf final : Expression {
    PropertyOf(Property property, ExpressionPointer container)
        : property(property)
        , container(std::move(container))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    Property property;
    ExpressionPointer container; // may be null
};

// `set end of L to X`, `set item i of L to X`, `set index of win to 1`.
struct SetTarget final : Statement {
    Flow execute(ExecutionContext &context) const override;
    ExpressionPointer target; // PropertyOf or Element (items); null for `end of`
    ExpressionPointer endOf;  // the list of `set end of`
    ExpressionPointer value;
};

} // namespace pelorin::syntax
