#pragma once

#include "script/SyntaxTree.h"

namespace pelorin {

// AppleScript's coercions (`as text`, `as integer`…). Each throws a ScriptError numbered -1700
// ("Can’t make … into type …") when the value cannot become that class.
class ScriptCoercion {
public:
    static ScriptValue to(const ScriptValue &value, syntax::ValueClass target);
    static qint64 toInteger(const ScriptValue &value);
    static bool toBoolean(const ScriptValue &value);
    static QString toText(const ScriptValue &value);
    // An integer or a real.
    static ScriptValue toNumber(const ScriptValue &value);
};

} // namespace pelorin
