#pragma once

#include "script/ScriptValue.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The compiled form of a script: an immutable tree that any number of executions share. The
// nodes evaluate themselves against an ExecutionContext (ScriptInterpreter.cpp); the nodes that
// reach into applications and lists are in ScriptObjectModel.h.
namespace pelorin::syntax {

class ExecutionContext;

struct Expression {
    virtual ~Expression() = default;
    virtual ScriptValue evaluate(ExecutionContext &context) const = 0;
};
using ExpressionPointer = std::unique_ptr<const Expression>;

// What a statement asks of the block around it.
enum class Flow { next, exitRepeat, returned };

struct Statement {
    virtual ~Statement() = default;
    virtual Flow execute(ExecutionContext &context) const = 0;
};
using StatementPointer = std::unique_ptr<const Statement>;
using Block = std::vector<StatementPointer>;

enum class ValueClass { text, integer, real, number, boolean, list };
enum class Operator {
    orOp,
    andOp,
    equal,
    notEqual,
    greater,
    greaterOrEqual,
    less,
    lessOrEqual,
    concatenate,
    add,
    subtract
};

// ---- expressions

struct Literal final : Expression {
    explicit Literal(ScriptValue value)
        : value(std::move(value))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ScriptValue value;
};

struct ListLiteral final : Expression {
    ScriptValue evaluate(ExecutionContext &context) const override;
    std::vector<ExpressionPointer> items;
};

struct Variable final : Expression {
    Variable(int slot, QString name)
        : slot(slot)
        , name(std::move(name))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    int slot;
    QString name;
};

struct Binary final : Expression {
    Binary(Operator op, ExpressionPointer left, ExpressionPointer right)
        : op(op)
        , left(std::move(left))
        , right(std::move(right))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    Operator op;
    ExpressionPointer left;
    ExpressionPointer right;
};

struct Not final : Expression {
    explicit Not(ExpressionPointer operand)
        : operand(std::move(operand))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ExpressionPointer operand;
};

struct Negate final : Expression {
    explicit Negate(ExpressionPointer operand)
        : operand(std::move(operand))
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ExpressionPointer operand;
};

struct Coercion final : Expression {
    Coercion(ExpressionPointer operand, ValueClass target)
        : operand(std::move(operand))
        , target(target)
    {
    }
    ScriptValue evaluate(ExecutionContext &context) const override;
    ExpressionPointer operand;
    ValueClass target;
};

// ---- statements

struct Tell final : Statement {
    Flow execute(ExecutionContext &context) const override;
    ExpressionPointer bundleID;
    Block body;
};

struct Assign final : Statement {
    Flow execute(ExecutionContext &context) const override;
    int slot = 0;
    ExpressionPointer value;
};

struct Repeat final : Statement {
    Flow execute(ExecutionContext &context) const override;
    int slot = 0;
    ExpressionPointer from;
    ExpressionPointer to;
    Block body;
};

struct ExitRepeat final : Statement {
    Flow execute(ExecutionContext &) const override { return Flow::exitRepeat; }
};

struct Try final : Statement {
    Flow execute(ExecutionContext &context) const override;
    Block body;
    Block handler;
    std::optional<int> messageSlot;
    std::optional<int> numberSlot;
};

struct If final : Statement {
    Flow execute(ExecutionContext &context) const override;
    ExpressionPointer condition;
    Block thenBlock;
    Block elseBlock;
};

struct RaiseError final : Statement {
    Flow execute(ExecutionContext &context) const override;
    ExpressionPointer message; // may be null
    ExpressionPointer number;  // may be null
};

struct Return final : Statement {
    Flow execute(ExecutionContext &context) const override;
    ExpressionPointer value; // may be null
};

struct Activate final : Statement {
    Flow execute(ExecutionContext &context) const override;
};

struct ExpressionStatement final : Statement {
    Flow execute(ExecutionContext &context) const override;
    ExpressionPointer expression;
};

} // namespace pelorin::syntax

namespace pelorin {

// A compiled script: its statements and the names of its variables (one slot each).
struct ScriptProgram {
    syntax::Block body;
    std::vector<QString> variableNames;
    // The literal target of the first `tell application id "…"`; empty when there is none.
    QString firstTellTarget;
};

} // namespace pelorin
