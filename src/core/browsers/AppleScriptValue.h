#pragma once

#include "core/host/ScriptHost.h"

#include <QString>
#include <optional>

namespace pelorin {

// Reading identifiers out of script answers and writing texts and identifiers into script sources.
class AppleScriptValue {
public:
    AppleScriptValue() = delete;

    // A string literal that reads back as the text, except that line breaks become spaces.
    static QString stringLiteral(const QString &text);
    // The identifier a descriptor holds; absent when there is none or it is empty. Whole real
    // numbers (42.0, 4.2E+1) are written as integers.
    static std::optional<QString> idString(const ScriptDescriptorPointer &descriptor);
    // A Boolean expression true when the variable holds the identifier, whether the browser
    // answers identifiers as numbers or as text.
    static QString idMatches(const QString &variable, const QString &id);
};

} // namespace pelorin
