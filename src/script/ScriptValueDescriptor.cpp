#include "script/ScriptValueDescriptor.h"

namespace pelorin {

using Type = ScriptValue::Type;

ScriptDescriptor::Kind ScriptValueDescriptor::kind() const
{
    switch (value_.type()) {
    case Type::missingValue:
        return Kind::missingValue;
    case Type::boolean:
        return Kind::boolean;
    case Type::integer:
        return Kind::integer;
    case Type::real:
        return Kind::real;
    case Type::text:
        return Kind::text;
    case Type::list:
        return Kind::list;
    case Type::reference:
        break;
    }
    return Kind::reference;
}

qint64 ScriptValueDescriptor::numberOfItems() const
{
    return value_.type() == Type::list ? static_cast<qint64>(value_.items().size()) : 0;
}

ScriptDescriptorPointer ScriptValueDescriptor::descriptorAtIndex(qint64 index) const
{
    if (index < 1 || index > numberOfItems())
        return nullptr;
    return std::make_shared<ScriptValueDescriptor>(
        value_.items()[static_cast<std::size_t>(index - 1)]);
}

std::optional<QString> ScriptValueDescriptor::stringValue() const
{
    switch (value_.type()) {
    case Type::boolean:
    case Type::integer:
    case Type::real:
    case Type::text:
        return value_.toText();
    default:
        return std::nullopt;
    }
}

std::optional<bool> ScriptValueDescriptor::booleanValue() const
{
    return value_.type() == Type::boolean ? std::optional(value_.asBoolean()) : std::nullopt;
}

std::optional<double> ScriptValueDescriptor::numberValue() const
{
    return value_.isNumber() ? std::optional(value_.asNumber()) : std::nullopt;
}

} // namespace pelorin
