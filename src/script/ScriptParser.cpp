#include "script/ScriptParser.h"

#include "script/ScriptError.h"
#include "script/ScriptLexer.h"
#include "script/ScriptObjectModel.h"

#include <QHash>
#include <initializer_list>

namespace pelorin {

using namespace syntax;
using Kind = ScriptToken::Kind;

namespace {

// Deep enough for any real script, shallow enough for the thread's stack.
constexpr int maximumNesting = 1000;

QString quoted(const QString &word)
{
    return u'“' + word + u'”';
}

class Parser {
public:
    explicit Parser(std::vector<ScriptToken> tokens)
        : tokens_(std::move(tokens))
    {
    }

    std::shared_ptr<const ScriptProgram> run()
    {
        auto program = std::make_shared<ScriptProgram>();
        program->body = parseBlock({});
        if (peek().kind != Kind::endOfScript)
            fail(QStringLiteral("end of script"));
        program->variableNames = std::move(variableNames_);
        program->firstTellTarget = firstTellTarget_;
        return program;
    }

    // What run() found before it returned or failed.
    const QString &firstTellTarget() const { return firstTellTarget_; }

private:
    // Counts the nesting of the recursive descent for as long as it lives.
    class Nesting {
    public:
        // A chain's loop starts counting at its first operator: a lone operand adds no level.
        enum class Start { now, atFirstOperator };

        explicit Nesting(Parser &parser, Start start = Start::now)
            : parser_(parser)
        {
            if (start == Start::now)
                deepen();
        }
        ~Nesting() { parser_.nesting_ -= levels_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

        // One more level: an operator loop makes the tree one level deeper with each operator
        // it reads, so a long chain is as deep as as many parentheses.
        void deepen()
        {
            ++levels_;
            if (++parser_.nesting_ > maximumNesting)
                throw ScriptError::withMessage(ScriptErrorNumber::syntax,
                                               QStringLiteral("The script is nested too deeply."));
        }

    private:
        Parser &parser_;
        int levels_ = 0;
    };

    const ScriptToken &peek(std::size_t ahead = 0) const
    {
        const std::size_t index = std::min(position_ + ahead, tokens_.size() - 1);
        return tokens_[index];
    }
    const ScriptToken &advance()
    {
        const ScriptToken &token = peek();
        if (position_ < tokens_.size() - 1)
            ++position_;
        return token;
    }
    bool acceptWord(QStringView word)
    {
        if (!peek().isWord(word))
            return false;
        advance();
        return true;
    }
    bool acceptSymbol(QStringView symbol)
    {
        if (!peek().isSymbol(symbol))
            return false;
        advance();
        return true;
    }
    [[noreturn]] void fail(const QString &expected) const
    {
        throw ScriptError::syntax(expected, peek().describe());
    }
    void expectWord(const QString &word)
    {
        if (!acceptWord(word))
            fail(quoted(word));
    }
    bool atLineEnd() const
    {
        return peek().kind == Kind::endOfLine || peek().kind == Kind::endOfScript;
    }
    void expectLineEnd()
    {
        if (!atLineEnd())
            fail(QStringLiteral("end of line"));
    }
    bool isVariableName(const ScriptToken &token) const
    {
        return token.kind == Kind::word && !ScriptLexer::isReserved(token.text);
    }
    int slotFor(const QString &name)
    {
        const auto found = slots_.constFind(name);
        if (found != slots_.cend())
            return *found;
        const int slot = static_cast<int>(variableNames_.size());
        slots_.insert(name, slot);
        variableNames_.push_back(name);
        return slot;
    }
    int expectVariable()
    {
        if (!isVariableName(peek()))
            fail(QStringLiteral("variable name"));
        return slotFor(advance().text);
    }
    // `end`, optionally followed by the word of the block it closes.
    void expectEnd(const QString &blockWord)
    {
        expectWord(QStringLiteral("end"));
        if (!atLineEnd())
            expectWord(blockWord);
    }

    // ---- statements

    Block parseBlock(std::initializer_list<QStringView> terminators)
    {
        const Nesting nesting(*this);
        Block block;
        while (true) {
            while (peek().kind == Kind::endOfLine)
                advance();
            if (peek().kind == Kind::endOfScript)
                return block;
            for (const QStringView terminator : terminators) {
                if (peek().isWord(terminator))
                    return block;
            }
            block.push_back(parseStatement(false));
            expectLineEnd();
        }
    }

    StatementPointer parseStatement(bool oneLine)
    {
        const Nesting nesting(*this);
        const ScriptToken &token = peek();
        if (token.isWord(u"tell") && !oneLine)
            return parseTell();
        if (token.isWord(u"repeat") && !oneLine)
            return parseRepeat();
        if (token.isWord(u"try") && !oneLine)
            return parseTry();
        if (token.isWord(u"if") && !oneLine)
            return parseIf();
        if (acceptWord(u"set"))
            return parseSet();
        if (acceptWord(u"exit")) {
            acceptWord(u"repeat");
            if (loopDepth_ == 0)
                throw ScriptError::withMessage(
                    ScriptErrorNumber::syntax,
                    QStringLiteral("“exit repeat” can’t go outside a “repeat” loop."));
            return std::make_unique<ExitRepeat>();
        }
        if (acceptWord(u"error")) {
            auto statement = std::make_unique<RaiseError>();
            if (!atLineEnd() && !peek().isWord(u"number"))
                statement->message = parseExpression();
            if (acceptWord(u"number"))
                statement->number = parseExpression();
            return statement;
        }
        if (acceptWord(u"return")) {
            auto statement = std::make_unique<Return>();
            if (!atLineEnd())
                statement->value = parseExpression();
            return statement;
        }
        if (acceptWord(u"activate"))
            return std::make_unique<Activate>();
        auto statement = std::make_unique<ExpressionStatement>();
        statement->expression = parseExpression();
        return statement;
    }

    StatementPointer parseTell()
    {
        advance();
        expectWord(QStringLiteral("application"));
        expectWord(QStringLiteral("id"));
        auto statement = std::make_unique<Tell>();
        statement->bundleID = parseExpression();
        const auto *literal = dynamic_cast<const Literal *>(statement->bundleID.get());
        if (firstTellTarget_.isEmpty() && literal &&
            literal->value.type() == ScriptValue::Type::text)
            firstTellTarget_ = literal->value.asText();
        if (acceptWord(u"to")) {
            statement->body.push_back(parseStatement(true));
            return statement;
        }
        expectLineEnd();
        statement->body = parseBlock({u"end"});
        expectEnd(QStringLiteral("tell"));
        return statement;
    }

    StatementPointer parseRepeat()
    {
        advance();
        expectWord(QStringLiteral("with"));
        auto statement = std::make_unique<Repeat>();
        statement->slot = expectVariable();
        expectWord(QStringLiteral("from"));
        statement->from = parseExpression();
        expectWord(QStringLiteral("to"));
        statement->to = parseExpression();
        expectLineEnd();
        ++loopDepth_;
        statement->body = parseBlock({u"end"});
        --loopDepth_;
        expectEnd(QStringLiteral("repeat"));
        return statement;
    }

    StatementPointer parseTry()
    {
        advance();
        expectLineEnd();
        auto statement = std::make_unique<Try>();
        statement->body = parseBlock({u"end", u"on"});
        if (acceptWord(u"on")) {
            expectWord(QStringLiteral("error"));
            if (isVariableName(peek()))
                statement->messageSlot = expectVariable();
            if (acceptWord(u"number"))
                statement->numberSlot = expectVariable();
            expectLineEnd();
            statement->handler = parseBlock({u"end"});
        }
        expectEnd(QStringLiteral("try"));
        return statement;
    }

    StatementPointer parseIf()
    {
        advance();
        auto statement = std::make_unique<If>();
        statement->condition = parseExpression();
        expectWord(QStringLiteral("then"));
        if (!atLineEnd()) {
            statement->thenBlock.push_back(parseStatement(true));
            return statement;
        }
        statement->thenBlock = parseBlock({u"end", u"else"});
        if (acceptWord(u"else")) {
            if (peek().isWord(u"if")) {
                // `else if … then` shares the one `end if`, which the inner parse consumes.
                statement->elseBlock.push_back(parseIf());
                return statement;
            }
            expectLineEnd();
            statement->elseBlock = parseBlock({u"end"});
        }
        expectEnd(QStringLiteral("if"));
        return statement;
    }

    StatementPointer parseSet()
    {
        if (isVariableName(peek()) && peek(1).isWord(u"to")) {
            auto statement = std::make_unique<Assign>();
            statement->slot = slotFor(advance().text);
            advance();
            statement->value = parseExpression();
            return statement;
        }
        auto statement = std::make_unique<SetTarget>();
        if (acceptWord(u"end")) {
            if (!acceptWord(u"of") && !acceptWord(u"in"))
                fail(quoted(QStringLiteral("of")));
            statement->endOf = parseReference();
        } else {
            ExpressionPointer target = parseReference();
            const auto *property = dynamic_cast<const PropertyOf *>(target.get());
            const auto *element = dynamic_cast<const Element *>(target.get());
            if (!(property && property->container) &&
                !(element && element->elementClass == ElementClass::item && element->container))
                fail(QStringLiteral("variable name or property"));
            statement->target = std::move(target);
        }
        expectWord(QStringLiteral("to"));
        statement->value = parseExpression();
        return statement;
    }

    // ---- expressions, loosest first

    ExpressionPointer parseExpression()
    {
        Nesting nesting(*this);
        ExpressionPointer left = parseAnd();
        while (acceptWord(u"or")) {
            nesting.deepen();
            left = std::make_unique<Binary>(Operator::orOp, std::move(left), parseAnd());
        }
        return left;
    }

    ExpressionPointer parseAnd()
    {
        Nesting nesting(*this, Nesting::Start::atFirstOperator);
        ExpressionPointer left = parseNot();
        while (acceptWord(u"and")) {
            nesting.deepen();
            left = std::make_unique<Binary>(Operator::andOp, std::move(left), parseNot());
        }
        return left;
    }

    ExpressionPointer parseNot()
    {
        const Nesting nesting(*this);
        if (acceptWord(u"not"))
            return std::make_unique<Not>(parseNot());
        return parseComparison();
    }

    std::optional<Operator> comparisonOperator()
    {
        if (acceptWord(u"is"))
            return acceptWord(u"not") ? Operator::notEqual : Operator::equal;
        static const std::pair<const char16_t *, Operator> symbols[] = {
            {u"=", Operator::equal},   {u"≠", Operator::notEqual},
            {u">", Operator::greater}, {u"≥", Operator::greaterOrEqual},
            {u"<", Operator::less},    {u"≤", Operator::lessOrEqual},
        };
        for (const auto &[symbol, op] : symbols) {
            if (acceptSymbol(symbol))
                return op;
        }
        return std::nullopt;
    }

    ExpressionPointer parseComparison()
    {
        Nesting nesting(*this, Nesting::Start::atFirstOperator);
        ExpressionPointer left = parseConcatenation();
        while (const std::optional<Operator> op = comparisonOperator()) {
            nesting.deepen();
            left = std::make_unique<Binary>(*op, std::move(left), parseConcatenation());
        }
        return left;
    }

    ExpressionPointer parseConcatenation()
    {
        Nesting nesting(*this, Nesting::Start::atFirstOperator);
        ExpressionPointer left = parseAdditive();
        while (acceptSymbol(u"&")) {
            nesting.deepen();
            left =
                std::make_unique<Binary>(Operator::concatenate, std::move(left), parseAdditive());
        }
        return left;
    }

    ExpressionPointer parseAdditive()
    {
        Nesting nesting(*this, Nesting::Start::atFirstOperator);
        ExpressionPointer left = parseUnary();
        while (true) {
            if (peek().isSymbol(u"+") || peek().isSymbol(u"-"))
                nesting.deepen();
            if (acceptSymbol(u"+"))
                left = std::make_unique<Binary>(Operator::add, std::move(left), parseUnary());
            else if (acceptSymbol(u"-"))
                left = std::make_unique<Binary>(Operator::subtract, std::move(left), parseUnary());
            else
                return left;
        }
    }

    ExpressionPointer parseUnary()
    {
        Nesting nesting(*this);
        if (acceptSymbol(u"-"))
            return std::make_unique<Negate>(parseUnary());
        ExpressionPointer operand = parseReference();
        while (acceptWord(u"as")) {
            nesting.deepen();
            operand = std::make_unique<Coercion>(std::move(operand), parseValueClass());
        }
        return operand;
    }

    ValueClass parseValueClass()
    {
        static const std::pair<const char16_t *, ValueClass> classes[] = {
            {u"text", ValueClass::text},       {u"string", ValueClass::text},
            {u"integer", ValueClass::integer}, {u"real", ValueClass::real},
            {u"number", ValueClass::number},   {u"boolean", ValueClass::boolean},
            {u"list", ValueClass::list},
        };
        for (const auto &[word, valueClass] : classes) {
            if (acceptWord(word))
                return valueClass;
        }
        fail(QStringLiteral("class name"));
    }

    std::optional<ElementClass> elementClass(bool plural)
    {
        static const std::pair<const char16_t *, ElementClass> singular[] = {
            {u"window", ElementClass::window},
            {u"tab", ElementClass::tab},
            {u"item", ElementClass::item}};
        static const std::pair<const char16_t *, ElementClass> plurals[] = {
            {u"windows", ElementClass::window},
            {u"tabs", ElementClass::tab},
            {u"items", ElementClass::item}};
        for (const auto &[word, found] : plural ? plurals : singular) {
            if (acceptWord(word))
                return found;
        }
        return std::nullopt;
    }

    std::optional<Property> property()
    {
        static const std::pair<const char16_t *, Property> single[] = {
            {u"id", Property::id},       {u"title", Property::title},
            {u"url", Property::url},     {u"name", Property::name},
            {u"index", Property::index}, {u"audible", Property::audible},
            {u"muted", Property::muted}, {u"pinned", Property::pinned}};
        for (const auto &[word, found] : single) {
            if (acceptWord(word))
                return found;
        }
        if (peek().isWord(u"active") && peek(1).isWord(u"tab") && peek(2).isWord(u"index")) {
            position_ += 3;
            return Property::activeTabIndex;
        }
        if (peek().isWord(u"current") && peek(1).isWord(u"tab")) {
            position_ += 2;
            return Property::currentTab;
        }
        if (peek().isWord(u"last") && peek(1).isWord(u"accessed")) {
            position_ += 2;
            return Property::lastAccessed;
        }
        return std::nullopt;
    }

    ExpressionPointer parseContainer()
    {
        if (acceptWord(u"of") || acceptWord(u"in"))
            return parseReference();
        return nullptr;
    }

    // An object specifier (`P of every tab of win`, `count of windows`) or a primary.
    ExpressionPointer parseReference()
    {
        const Nesting nesting(*this);
        if (acceptWord(u"count")) {
            if (!acceptWord(u"of"))
                acceptWord(u"in");
            return std::make_unique<Count>(parseReference());
        }
        if (acceptWord(u"every")) {
            const std::optional<ElementClass> found = elementClass(false);
            if (!found)
                fail(QStringLiteral("class name"));
            return std::make_unique<Every>(*found, parseContainer());
        }
        if (const std::optional<ElementClass> found = elementClass(true))
            return std::make_unique<Every>(*found, parseContainer());
        if (const std::optional<ElementClass> found = elementClass(false)) {
            ExpressionPointer index = parseIndex();
            return std::make_unique<Element>(*found, std::move(index), parseContainer());
        }
        if (const std::optional<Property> found = property())
            return std::make_unique<PropertyOf>(*found, parseContainer());
        return parsePrimary();
    }

    // The position after `window`, `tab` or `item`: a primary, possibly negative.
    ExpressionPointer parseIndex()
    {
        const Nesting nesting(*this);
        if (acceptSymbol(u"-"))
            return std::make_unique<Negate>(parseIndex());
        return parsePrimary();
    }

    ExpressionPointer parsePrimary()
    {
        const ScriptToken &token = peek();
        switch (token.kind) {
        case Kind::integer:
            return std::make_unique<Literal>(ScriptValue::integer(advance().integer));
        case Kind::real:
            return std::make_unique<Literal>(ScriptValue::real(advance().real));
        case Kind::text:
            return std::make_unique<Literal>(ScriptValue::text(advance().text));
        default:
            break;
        }
        if (acceptSymbol(u"(")) {
            ExpressionPointer inner = parseExpression();
            if (!acceptSymbol(u")"))
                fail(quoted(QStringLiteral(")")));
            return inner;
        }
        if (acceptSymbol(u"{"))
            return parseList();
        if (acceptWord(u"missing")) {
            expectWord(QStringLiteral("value"));
            return std::make_unique<Literal>(ScriptValue());
        }
        if (acceptWord(u"true"))
            return std::make_unique<Literal>(ScriptValue::boolean(true));
        if (acceptWord(u"false"))
            return std::make_unique<Literal>(ScriptValue::boolean(false));
        if (isVariableName(token)) {
            const QString name = advance().text;
            return std::make_unique<Variable>(slotFor(name), name);
        }
        fail(QStringLiteral("expression"));
    }

    ExpressionPointer parseList()
    {
        auto list = std::make_unique<ListLiteral>();
        if (acceptSymbol(u"}"))
            return list;
        do {
            list->items.push_back(parseExpression());
        } while (acceptSymbol(u","));
        if (!acceptSymbol(u"}"))
            fail(quoted(QStringLiteral("}")));
        return list;
    }

    std::vector<ScriptToken> tokens_;
    std::size_t position_ = 0;
    int nesting_ = 0;
    int loopDepth_ = 0;
    QHash<QString, int> slots_;
    std::vector<QString> variableNames_;
    QString firstTellTarget_;
};

} // namespace

std::shared_ptr<const ScriptProgram> ScriptParser::parse(const QString &source)
{
    return Parser(ScriptLexer::tokenize(source)).run();
}

QString ScriptParser::firstTellTarget(const QString &source)
{
    try {
        Parser parser(ScriptLexer::tokenize(source));
        try {
            return parser.run()->firstTellTarget;
        } catch (const ScriptError &) {
            return parser.firstTellTarget();
        }
    } catch (const ScriptError &) {
        return {}; // the text does not even lex
    }
}

} // namespace pelorin
