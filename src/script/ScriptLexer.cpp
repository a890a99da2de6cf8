#include "script/ScriptLexer.h"

#include "script/ScriptError.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace pelorin {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool startsWord(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool continuesWord(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Lexer {
public:
    explicit Lexer(const QString &source)
        : source_(source)
    {
    }

    std::vector<ScriptToken> run()
    {
        tokens_.reserve(static_cast<std::size_t>(source_.size() / 4) + 1);
        while (position_ < source_.size())
            next();
        tokens_.push_back({});
        return std::move(tokens_);
    }

private:
    QChar at(qsizetype offset = 0) const
    {
        const qsizetype index = position_ + offset;
        return index < source_.size() ? source_.at(index) : QChar();
    }

    void next()
    {
        const QChar c = at();
        if (isLineBreak(c)) {
            position_ += (c == u'\r' && at(1) == u'\n') ? 2 : 1;
            push(ScriptToken::Kind::endOfLine, {});
        } else if (c.isSpace()) {
            ++position_;
        } else if (c == u'\u00AC') {
            skipContinuation();
        } else if ((c == u'-' && at(1) == u'-') || c == u'#') {
            while (position_ < source_.size() && !isLineBreak(at()))
                ++position_;
        } else if (c == u'(' && at(1) == u'*') {
            skipBlockComment();
        } else if (c == u'"') {
            readText();
        } else if (isDigit(c)) {
            readNumber();
        } else if (startsWord(c)) {
            const qsizetype start = position_;
            while (position_ < source_.size() && continuesWord(at()))
                ++position_;
            QString word = source_.mid(start, position_ - start);
            if (!word.isLower())
                word = std::move(word).toLower();
            push(ScriptToken::Kind::word, std::move(word));
        } else {
            readSymbol(c);
        }
    }

    void push(ScriptToken::Kind kind, QString text)
    {
        ScriptToken token;
        token.kind = kind;
        token.text = std::move(text);
        tokens_.push_back(std::move(token));
    }

    // "¬" joins the next line to this one.
    void skipContinuation()
    {
        ++position_;
        while (position_ < source_.size() && at().isSpace() && !isLineBreak(at()))
            ++position_;
        if (isLineBreak(at()))
            position_ += (at() == u'\r' && at(1) == u'\n') ? 2 : 1;
    }

    void skipBlockComment()
    {
        int depth = 0;
        while (position_ < source_.size()) {
            if (at() == u'(' && at(1) == u'*') {
                ++depth;
                position_ += 2;
            } else if (at() == u'*' && at(1) == u')') {
                position_ += 2;
                if (--depth == 0)
                    return;
            } else {
                ++position_;
            }
        }
        throw ScriptError::syntax(QStringLiteral("“*)”"), QStringLiteral("end of script"));
    }

    void readText()
    {
        ++position_;
        QString text;
        while (true) {
            if (position_ >= source_.size())
                throw ScriptError::syntax(QStringLiteral("“\"”"), QStringLiteral("end of script"));
            const QChar c = at();
            ++position_;
            if (c == u'"')
                break;
            if (c != u'\\') {
                text += c;
                continue;
            }
            const QChar escaped = at();
            ++position_;
            if (escaped == u'"' || escaped == u'\\')
                text += escaped;
            else if (escaped == u'n')
                text += u'\n';
            else if (escaped == u'r')
                text += u'\r';
            else if (escaped == u't')
                text += u'\t';
            else
                throw ScriptError::syntax(QStringLiteral("“\"”"), QStringLiteral("unknown token"));
        }
        push(ScriptToken::Kind::text, std::move(text));
    }

    void readNumber()
    {
        const qsizetype start = position_;
        bool isReal = false;
        while (isDigit(at()))
            ++position_;
        if (at() == u'.' && isDigit(at(1))) {
            isReal = true;
            position_ += 1;
            while (isDigit(at()))
                ++position_;
        }
        if ((at() == u'e' || at() == u'E') &&
            (isDigit(at(1)) || ((at(1) == u'+' || at(1) == u'-') && isDigit(at(2))))) {
            isReal = true;
            position_ += 2;
            while (isDigit(at()))
                ++position_;
        }
        const QString digits = source_.mid(start, position_ - start);
        ScriptToken token;
        bool ok = false;
        if (!isReal) {
            token.integer = digits.toLongLong(&ok);
            token.kind = ScriptToken::Kind::integer;
        }
        if (!ok) {
            // Too large for an integer: like AppleScript, the literal becomes a real.
            token.real = digits.toDouble(&ok);
            if (!ok)
                token.real = std::numeric_limits<double>::infinity();
            token.kind = ScriptToken::Kind::real;
        }
        token.text = digits;
        tokens_.push_back(std::move(token));
    }

    void readSymbol(QChar c)
    {
        static const QString single = QStringLiteral("{}(),&=+-*/<>≠≤≥");
        ++position_;
        if ((c == u'>' || c == u'<') && at() == u'=') {
            ++position_;
            push(ScriptToken::Kind::symbol, c == u'>' ? QStringLiteral("≥") : QStringLiteral("≤"));
        } else if (single.contains(c)) {
            push(ScriptToken::Kind::symbol, QString(c));
        } else {
            QString text(c);
            if (c.isHighSurrogate() && at().isLowSurrogate())
                text += source_.at(position_++);
            push(ScriptToken::Kind::unknown, text);
        }
    }

    const QString &source_;
    qsizetype position_ = 0;
    std::vector<ScriptToken> tokens_;
};

} // namespace

QString ScriptToken::describe() const
{
    switch (kind) {
    case Kind::endOfScript:
        return QStringLiteral("end of script");
    case Kind::endOfLine:
        return QStringLiteral("end of line");
    case Kind::word:
        return ScriptLexer::isReserved(text) ? u'“' + text + u'”' : QStringLiteral("identifier");
    case Kind::integer:
    case Kind::real:
        return QStringLiteral("number");
    case Kind::text:
        return QStringLiteral("“\"”");
    case Kind::symbol:
        return u'“' + text + u'”';
    case Kind::unknown:
        return QStringLiteral("unknown token");
    }
    return {};
}

std::vector<ScriptToken> ScriptLexer::tokenize(const QString &source)
{
    return Lexer(source).run();
}

bool ScriptLexer::isReserved(QStringView word)
{
    // Sorted, for a binary search without allocating.
    static constexpr QStringView reserved[] = {
        u"activate", u"active",  u"and",    u"application", u"as",     u"audible", u"boolean",
        u"count",    u"current", u"else",   u"end",         u"error",  u"every",   u"exit",
        u"false",    u"from",    u"id",     u"if",          u"in",     u"index",   u"integer",
        u"is",       u"item",    u"items",  u"last",        u"list",   u"missing", u"muted",
        u"name",     u"not",     u"number", u"of",          u"on",     u"or",      u"pinned",
        u"real",     u"repeat",  u"return", u"set",         u"string", u"tab",     u"tabs",
        u"tell",     u"text",    u"then",   u"title",       u"to",     u"true",    u"try",
        u"url",      u"value",   u"window", u"windows",     u"with",
    };
    return std::binary_search(std::begin(reserved), std::end(reserved), word);
}

} // namespace pelorin
