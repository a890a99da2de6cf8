#include "script/ScriptInterpreter.h"

#include "script/ScriptCoercion.h"
#include "script/ScriptError.h"

#include <cmath>
#include <exception>
#include <new>

namespace pelorin::syntax {

namespace {

// Pops the tell target again however the block ends.
class TellScope {
public:
    TellScope(ExecutionContext &context, std::shared_ptr<ScriptableApplication> application)
        : context_(context)
    {
        context_.pushApplication(std::move(application));
    }
    ~TellScope() { context_.popApplication(); }
    TellScope(const TellScope &) = delete;
    TellScope &operator=(const TellScope &) = delete;

private:
    ExecutionContext &context_;
};

int compare(const ScriptValue &left, const ScriptValue &right)
{
    if (left.type() == ScriptValue::Type::text) {
        return left.asText().compare(ScriptCoercion::toText(right), Qt::CaseInsensitive);
    }
    const double a = ScriptCoercion::toNumber(left).asNumber();
    const double b = ScriptCoercion::toNumber(right).asNumber();
    return a < b ? -1 : (a > b ? 1 : 0);
}

ScriptValue arithmetic(Operator op, const ScriptValue &left, const ScriptValue &right)
{
    const ScriptValue a = ScriptCoercion::toNumber(left);
    const ScriptValue b = ScriptCoercion::toNumber(right);
    if (a.type() == ScriptValue::Type::integer && b.type() == ScriptValue::Type::integer) {
        qint64 sum = 0;
        const bool overflow = op == Operator::add
                                  ? __builtin_add_overflow(a.asInteger(), b.asInteger(), &sum)
                                  : __builtin_sub_overflow(a.asInteger(), b.asInteger(), &sum);
        if (!overflow)
            return ScriptValue::integer(sum);
    }
    return ScriptValue::real(op == Operator::add ? a.asNumber() + b.asNumber()
                                                 : a.asNumber() - b.asNumber());
}

ScriptValue concatenate(const ScriptValue &left, const ScriptValue &right)
{
    if (left.type() == ScriptValue::Type::text) {
        if (std::optional<QString> text = right.toText())
            return ScriptValue::text(left.asText() + *text);
    }
    ScriptList items;
    for (const ScriptValue *side : {&left, &right}) {
        if (side->type() == ScriptValue::Type::list) {
            for (const ScriptValue &item : side->items())
                items.push_back(item.detached());
        } else {
            items.push_back(side->detached());
        }
    }
    return ScriptValue::list(std::move(items));
}

} // namespace

ExecutionContext::ExecutionContext(const ScriptProgram &program,
                                   ScriptApplicationResolver *resolver, std::uint64_t budget)
    : program_(program)
    , resolver_(resolver)
    , variables_(program.variableNames.size())
    , budgetLeft_(budget)
{
}

void ExecutionContext::charge(std::uint64_t cost)
{
    if (cost <= budgetLeft_) {
        budgetLeft_ -= cost;
        return;
    }
    budgetLeft_ = 0;
    throw ScriptError::withMessage(ScriptErrorNumber::timedOut,
                                   QStringLiteral("The script was stopped: it ran too long."));
}

ScriptValue ExecutionContext::variable(int slot) const
{
    const std::optional<ScriptValue> &value = variables_[slot];
    if (!value)
        throw ScriptError::withMessage(ScriptErrorNumber::variableNotDefined,
                                       QStringLiteral("The variable ") +
                                           program_.variableNames[slot] +
                                           QStringLiteral(" is not defined."));
    return *value;
}

const std::shared_ptr<ScriptableApplication> &
ExecutionContext::application(const QString &what) const
{
    if (applications_.empty())
        throw ScriptError::withMessage(ScriptErrorNumber::cantGet,
                                       QStringLiteral("Can’t get ") + what + u'.');
    return applications_.back();
}

const std::shared_ptr<ScriptableApplication> *ExecutionContext::currentApplication() const
{
    return applications_.empty() ? nullptr : &applications_.back();
}

std::shared_ptr<ScriptableApplication> ExecutionContext::resolve(const QString &bundleID) const
{
    return resolver_ ? resolver_->resolve(bundleID) : nullptr;
}

void ExecutionContext::pushApplication(std::shared_ptr<ScriptableApplication> application)
{
    applications_.push_back(std::move(application));
}

Flow executeBlock(const Block &block, ExecutionContext &context)
{
    for (const StatementPointer &statement : block) {
        context.charge(1);
        const Flow flow = statement->execute(context);
        if (flow != Flow::next)
            return flow;
    }
    return Flow::next;
}

// ---- expressions

ScriptValue Literal::evaluate(ExecutionContext &) const
{
    return value;
}

ScriptValue ListLiteral::evaluate(ExecutionContext &context) const
{
    ScriptList values;
    values.reserve(items.size());
    for (const ExpressionPointer &item : items) {
        ScriptValue value = item->evaluate(context);
        context.charge(value.weight());
        values.push_back(value.detached());
    }
    return ScriptValue::list(std::move(values));
}

ScriptValue Variable::evaluate(ExecutionContext &context) const
{
    return context.variable(slot);
}

ScriptValue Binary::evaluate(ExecutionContext &context) const
{
    if (op == Operator::orOp || op == Operator::andOp) {
        const bool first = ScriptCoercion::toBoolean(left->evaluate(context));
        if (first == (op == Operator::orOp))
            return ScriptValue::boolean(first);
        return ScriptValue::boolean(ScriptCoercion::toBoolean(right->evaluate(context)));
    }
    const ScriptValue a = left->evaluate(context);
    const ScriptValue b = right->evaluate(context);
    // Comparing, joining or failing on lists walks them (an error shows them in its message).
    context.charge(a.weight() + b.weight());
    switch (op) {
    case Operator::equal:
        return ScriptValue::boolean(a.equals(b));
    case Operator::notEqual:
        return ScriptValue::boolean(!a.equals(b));
    case Operator::greater:
        return ScriptValue::boolean(compare(a, b) > 0);
    case Operator::greaterOrEqual:
        return ScriptValue::boolean(compare(a, b) >= 0);
    case Operator::less:
        return ScriptValue::boolean(compare(a, b) < 0);
    case Operator::lessOrEqual:
        return ScriptValue::boolean(compare(a, b) <= 0);
    case Operator::concatenate:
        return concatenate(a, b);
    case Operator::add:
    case Operator::subtract:
        return arithmetic(op, a, b);
    case Operator::orOp:
    case Operator::andOp:
        break;
    }
    return {};
}

ScriptValue Not::evaluate(ExecutionContext &context) const
{
    return ScriptValue::boolean(!ScriptCoercion::toBoolean(operand->evaluate(context)));
}

ScriptValue Negate::evaluate(ExecutionContext &context) const
{
    const ScriptValue number = ScriptCoercion::toNumber(operand->evaluate(context));
    if (number.type() == ScriptValue::Type::integer &&
        number.asInteger() != std::numeric_limits<qint64>::min())
        return ScriptValue::integer(-number.asInteger());
    return ScriptValue::real(-number.asNumber());
}

ScriptValue Coercion::evaluate(ExecutionContext &context) const
{
    const ScriptValue value = operand->evaluate(context);
    context.charge(value.weight());
    return ScriptCoercion::to(value, target);
}

// ---- statements

Flow Tell::execute(ExecutionContext &context) const
{
    const QString target = ScriptCoercion::toText(bundleID->evaluate(context));
    std::shared_ptr<ScriptableApplication> application = context.resolve(target);
    if (!application) {
        ScriptError error = ScriptError::withMessage(ScriptErrorNumber::applicationNotRunning,
                                                     QStringLiteral("Application isn’t running."));
        error.applicationName = target;
        throw error;
    }
    const TellScope scope(context, std::move(application));
    return executeBlock(body, context);
}

Flow Assign::execute(ExecutionContext &context) const
{
    ScriptValue assigned = value->evaluate(context);
    context.result = assigned;
    context.setVariable(slot, std::move(assigned));
    return Flow::next;
}

Flow Repeat::execute(ExecutionContext &context) const
{
    const qint64 first = ScriptCoercion::toInteger(from->evaluate(context));
    const qint64 last = ScriptCoercion::toInteger(to->evaluate(context));
    for (qint64 i = first; i <= last; ++i) {
        context.charge(1);
        context.setVariable(slot, ScriptValue::integer(i));
        const Flow flow = executeBlock(body, context);
        if (flow == Flow::exitRepeat)
            break;
        if (flow == Flow::returned)
            return flow;
        if (i == std::numeric_limits<qint64>::max())
            break;
    }
    return Flow::next;
}

Flow Try::execute(ExecutionContext &context) const
{
    ScriptError caught;
    try {
        return executeBlock(body, context);
    } catch (const ScriptError &error) {
        caught = error;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &exception) {
        // An application that fails in a way of its own has still failed: `try` swallows it.
        caught = ScriptError::withMessage(ScriptErrorNumber::userError,
                                          QString::fromLocal8Bit(exception.what()));
    }
    // The message may show a large value; building it was work too.
    context.charge(static_cast<std::uint64_t>(caught.message.size()));
    if (messageSlot)
        context.setVariable(*messageSlot, ScriptValue::text(caught.briefMessage));
    if (numberSlot)
        context.setVariable(*numberSlot, ScriptValue::integer(caught.number));
    return executeBlock(handler, context);
}

Flow If::execute(ExecutionContext &context) const
{
    const bool taken = ScriptCoercion::toBoolean(condition->evaluate(context));
    return executeBlock(taken ? thenBlock : elseBlock, context);
}

Flow RaiseError::execute(ExecutionContext &context) const
{
    const QString text = message ? ScriptCoercion::toText(message->evaluate(context))
                                 : QStringLiteral("An error has occurred.");
    const qint64 code = number ? ScriptCoercion::toInteger(number->evaluate(context))
                               : ScriptErrorNumber::userError;
    throw ScriptError::withMessage(code, text);
}

Flow Return::execute(ExecutionContext &context) const
{
    context.returned = value ? value->evaluate(context) : ScriptValue();
    return Flow::returned;
}

Flow Activate::execute(ExecutionContext &context) const
{
    if (const auto *application = context.currentApplication())
        (*application)->activate();
    return Flow::next;
}

Flow ExpressionStatement::execute(ExecutionContext &context) const
{
    context.result = expression->evaluate(context);
    return Flow::next;
}

} // namespace pelorin::syntax

namespace pelorin {

ScriptValue ScriptInterpreter::run(const ScriptProgram &program,
                                   ScriptApplicationResolver *resolver, std::uint64_t budget)
{
    syntax::ExecutionContext context(program, resolver, budget);
    ScriptValue result = syntax::executeBlock(program.body, context) == syntax::Flow::returned
                             ? context.returned
                             : context.result;
    // Whoever reads the result walks it; a list nested too deeply fails here, not there.
    result.weight();
    return result;
}

} // namespace pelorin
