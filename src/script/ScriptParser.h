#pragma once

#include "script/SyntaxTree.h"

#include <QString>
#include <memory>

namespace pelorin {

// Compiling: the source text to a ScriptProgram.
class ScriptParser {
public:
    // Throws a ScriptError numbered -2741 with AppleScript's wording ("Expected end of line but
    // found identifier.") when the text is not a script of the language.
    static std::shared_ptr<const ScriptProgram> parse(const QString &source);
    // The bundle identifier of the first `tell application id "…"` (with a literal text) that
    // compiling reaches, also when it then fails; empty when there is none.
    static QString firstTellTarget(const QString &source);
};

} // namespace pelorin
