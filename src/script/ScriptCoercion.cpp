#include "script/ScriptCoercion.h"

#include "script/ScriptError.h"

#include <cmath>

namespace pelorin {

using syntax::ValueClass;

namespace {

QString className(ValueClass target)
{
    switch (target) {
    case ValueClass::text:
        return QStringLiteral("text");
    case ValueClass::integer:
        return QStringLiteral("integer");
    case ValueClass::real:
        return QStringLiteral("real");
    case ValueClass::number:
        return QStringLiteral("number");
    case ValueClass::boolean:
        return QStringLiteral("boolean");
    case ValueClass::list:
        return QStringLiteral("list");
    }
    return {};
}

[[noreturn]] void cantMake(const ScriptValue &value, ValueClass target)
{
    throw ScriptError::withMessage(ScriptErrorNumber::cantMakeType,
                                   QStringLiteral("Can’t make ") + value.display() +
                                       QStringLiteral(" into type ") + className(target) + u'.');
}

std::optional<ScriptValue> numberFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 integer = trimmed.toLongLong(&ok);
    if (ok)
        return ScriptValue::integer(integer);
    const double real = trimmed.toDouble(&ok);
    if (ok && std::isfinite(real))
        return ScriptValue::real(real);
    return std::nullopt;
}

// A single-item list stands for its item, as in AppleScript ({3} as integer is 3).
const ScriptValue &unwrapSingle(const ScriptValue &value)
{
    if (value.type() == ScriptValue::Type::list && value.items().size() == 1)
        return value.items().front();
    return value;
}

std::optional<ScriptValue> numberOf(const ScriptValue &original)
{
    const ScriptValue &value = unwrapSingle(original);
    if (value.isNumber())
        return value;
    if (value.type() == ScriptValue::Type::text)
        return numberFromText(value.asText());
    return std::nullopt;
}

} // namespace

ScriptValue ScriptCoercion::toNumber(const ScriptValue &value)
{
    if (std::optional<ScriptValue> number = numberOf(value))
        return *number;
    cantMake(value, ValueClass::number);
}

qint64 ScriptCoercion::toInteger(const ScriptValue &value)
{
    const std::optional<ScriptValue> found = numberOf(value);
    if (!found)
        cantMake(value, ValueClass::integer);
    const ScriptValue &number = *found;
    if (number.type() == ScriptValue::Type::integer)
        return number.asInteger();
    const double rounded = std::nearbyint(number.asReal());
    if (std::fabs(rounded) >= 9.2e18)
        cantMake(value, ValueClass::integer);
    return static_cast<qint64>(rounded);
}

bool ScriptCoercion::toBoolean(const ScriptValue &original)
{
    const ScriptValue &value = unwrapSingle(original);
    if (value.type() == ScriptValue::Type::boolean)
        return value.asBoolean();
    if (value.type() == ScriptValue::Type::text) {
        if (value.asText().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (value.asText().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    cantMake(original, ValueClass::boolean);
}

QString ScriptCoercion::toText(const ScriptValue &value)
{
    if (std::optional<QString> text = value.toText())
        return *text;
    cantMake(value, ValueClass::text);
}

ScriptValue ScriptCoercion::to(const ScriptValue &value, ValueClass target)
{
    switch (target) {
    case ValueClass::text:
        return ScriptValue::text(toText(value));
    case ValueClass::integer:
        return ScriptValue::integer(toInteger(value));
    case ValueClass::real:
        return ScriptValue::real(toNumber(value).asNumber());
    case ValueClass::number:
        return toNumber(value);
    case ValueClass::boolean:
        return ScriptValue::boolean(toBoolean(value));
    case ValueClass::list:
        if (value.type() == ScriptValue::Type::list)
            return value;
        return ScriptValue::list({value});
    }
    cantMake(value, target);
}

} // namespace pelorin
