#pragma once

#include <QString>
#include <vector>

namespace pelorin {

struct ScriptToken {
    enum class Kind { endOfScript, endOfLine, word, integer, real, text, symbol, unknown };

    Kind kind = Kind::endOfScript;
    // word: lower case (the language ignores case); text: the decoded literal; symbol: the
    // operator (">=" and "<=" as "≥" and "≤"); unknown: the character.
    QString text;
    qint64 integer = 0;
    double real = 0;

    bool isWord(QStringView word) const { return kind == Kind::word && text == word; }
    bool isSymbol(QStringView symbol) const { return kind == Kind::symbol && text == symbol; }
    // How AppleScript names the token in a syntax error: “then”, identifier, end of line…
    QString describe() const;
};

// Turns a source text into tokens. Keywords and identifiers are case-insensitive; comments
// (--, #, (* *)) and line continuations (¬) are dropped.
class ScriptLexer {
public:
    // Throws a ScriptError (-2741) for an unterminated string or comment or a bad escape.
    static std::vector<ScriptToken> tokenize(const QString &source);
    // Words that can never name a variable.
    static bool isReserved(QStringView word);
};

} // namespace pelorin
