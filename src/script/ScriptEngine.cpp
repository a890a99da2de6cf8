#include "script/ScriptEngine.h"

#include "script/ScriptError.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptParser.h"
#include "script/ScriptValueDescriptor.h"

#include <QJsonArray>
#include <exception>
#include <new>

namespace pelorin {

namespace {

class EngineScript final : public ScriptObject {
public:
    EngineScript(QString source, std::shared_ptr<ScriptApplicationResolver> resolver)
        : source_(std::move(source))
        , resolver_(std::move(resolver))
    {
    }

    bool compile(std::optional<ScriptErrorInfo> &errorInfo) override
    {
        errorInfo.reset();
        if (program_)
            return true;
        try {
            program_ = ScriptParser::parse(source_);
            return true;
        } catch (const ScriptError &error) {
            errorInfo = error.toErrorInfo();
        } catch (const std::bad_alloc &) {
            errorInfo = outOfMemory();
        }
        return false;
    }

    ScriptDescriptorPointer execute(std::optional<ScriptErrorInfo> &errorInfo) override
    {
        if (!compile(errorInfo))
            return nullptr;
        try {
            return std::make_shared<ScriptValueDescriptor>(
                ScriptInterpreter::run(*program_, resolver_.get()));
        } catch (const ScriptError &error) {
            errorInfo = error.toErrorInfo();
        } catch (const std::bad_alloc &) {
            errorInfo = outOfMemory();
        } catch (const std::exception &exception) {
            // An application implementation failed in a way of its own.
            errorInfo = ScriptError::withMessage(ScriptErrorNumber::userError,
                                                 QString::fromLocal8Bit(exception.what()))
                            .toErrorInfo();
        }
        return nullptr;
    }

private:
    static ScriptErrorInfo outOfMemory()
    {
        return ScriptError::withMessage(-108, QStringLiteral("Out of memory.")).toErrorInfo();
    }

    QString source_;
    std::shared_ptr<ScriptApplicationResolver> resolver_;
    std::shared_ptr<const ScriptProgram> program_;
};

} // namespace

ScriptEngine::ScriptEngine(std::shared_ptr<ScriptApplicationResolver> resolver)
    : resolver_(std::move(resolver))
{
}

std::unique_ptr<ScriptObject> ScriptEngine::createScript(const QString &source)
{
    return std::make_unique<EngineScript>(source, resolver_);
}

QString ScriptEngine::firstTellTarget(const QString &source)
{
    return ScriptParser::firstTellTarget(source);
}

QString ScriptEngine::display(const ScriptDescriptor &result)
{
    // Only the value knows how a window or a tab is written.
    if (const auto *own = dynamic_cast<const ScriptValueDescriptor *>(&result))
        return own->value().display();
    return result.stringValue().value_or(QString());
}

QJsonValue ScriptEngine::toJson(const ScriptDescriptor &result)
{
    const QString text = result.stringValue().value_or(QString());
    switch (result.kind()) {
    case ScriptDescriptor::Kind::list: {
        QJsonArray items;
        for (qint64 i = 1; i <= result.numberOfItems(); ++i)
            items.append(toJson(*result.descriptorAtIndex(i)));
        return items;
    }
    case ScriptDescriptor::Kind::text:
        return text;
    case ScriptDescriptor::Kind::integer:
        return text.toLongLong();
    case ScriptDescriptor::Kind::real:
        return text.toDouble();
    case ScriptDescriptor::Kind::boolean:
        return text == u"true";
    case ScriptDescriptor::Kind::missingValue:
    case ScriptDescriptor::Kind::reference:
        break;
    }
    return QJsonValue::Null;
}

} // namespace pelorin
