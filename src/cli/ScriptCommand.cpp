#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "core/browsers/AppleScriptRunner.h"
#include "platform/linux/BridgeScriptableApplication.h"
#include "script/ScriptApplicationRegistry.h"
#include "script/ScriptEngine.h"
#include "script/ScriptError.h"
#include "script/ScriptLexer.h"
#include "script/ScriptValueDescriptor.h"
#include "script/SimulatedBrowser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace pelorin::cli {

namespace {

std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// The bundle identifier of the script's first `tell application id "…"`, for the log and errors.
QString firstTellTarget(const QString &source)
{
    try {
        const std::vector<ScriptToken> tokens = ScriptLexer::tokenize(source);
        for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
            if (tokens[i].isWord(u"tell") && tokens[i + 1].isWord(u"application") &&
                tokens[i + 2].isWord(u"id") && tokens[i + 3].kind == ScriptToken::Kind::text)
                return tokens[i + 3].text;
        }
    } catch (const ScriptError &) {
        // The runner reports the syntax error.
    }
    return {};
}

QJsonValue toJson(const ScriptDescriptor &descriptor)
{
    const QString text = descriptor.stringValue().value_or(QString());
    switch (descriptor.kind()) {
    case ScriptDescriptor::Kind::list: {
        QJsonArray items;
        for (qint64 i = 1; i <= descriptor.numberOfItems(); ++i)
            items.append(toJson(*descriptor.descriptorAtIndex(i)));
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

// One JSON value on a line; QJsonDocument only holds arrays and objects.
QByteArray toJsonLine(const QJsonValue &value)
{
    if (value.isArray())
        return toJsonText(QJsonDocument(value.toArray()));
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2) + '\n';
}

QString kindName(TabProviderError::Kind kind)
{
    switch (kind) {
    case TabProviderError::Kind::notAuthorized:
        return QStringLiteral("notAuthorized");
    case TabProviderError::Kind::scriptFailed:
        return QStringLiteral("scriptFailed");
    case TabProviderError::Kind::invalidResponse:
        return QStringLiteral("invalidResponse");
    }
    return {};
}

CommandResult scriptFailure(const TabProviderError &error, bool json)
{
    if (!json)
        return CommandResult::failure(exitFailure, error.description());
    const QJsonObject object{{QStringLiteral("error"), kindName(error.kind())},
                             {QStringLiteral("bundleID"), error.bundleID()},
                             {QStringLiteral("message"), error.message()},
                             {QStringLiteral("description"), error.description()}};
    return {exitFailure, {}, toJsonText(QJsonDocument(object))};
}

} // namespace

CommandResult runScript(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("script"));
    args.parser().addOption({QStringLiteral("simulate"),
                             QStringLiteral("Answer for the browser this JSON state describes."),
                             QStringLiteral("STATE.json")});
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);

    QString error;
    const std::optional<QByteArray> source = readFile(args.positional().first(), &error);
    if (!source)
        return CommandResult::failure(exitFailure, error);

    // Without simulated browsers the script talks to the real ones, through the bridge.
    const bool simulated = args.parser().isSet(QStringLiteral("simulate"));
    auto registry = std::make_shared<ScriptApplicationRegistry>(
        simulated ? nullptr : std::make_shared<BridgeApplicationResolver>(services.workspace()));
    const QString script = QString::fromUtf8(*source);
    QString bundleID = firstTellTarget(script);
    for (const QString &path : args.parser().values(QStringLiteral("simulate"))) {
        const std::optional<QByteArray> state = readFile(path, &error);
        if (!state)
            return CommandResult::failure(exitFailure, error);
        const std::shared_ptr<SimulatedBrowser> browser =
            SimulatedBrowser::fromJson(*state, &error);
        if (!browser)
            return CommandResult::failure(exitFailure, path + QStringLiteral(": ") + error);
        registry->add(browser->bundleID(), browser);
        if (bundleID.isEmpty())
            bundleID = browser->bundleID();
    }

    // A runner of its own: the script reaches the simulated browsers, not the real ones.
    const AppleScriptRunner runner(std::make_shared<ScriptEngine>(registry));
    QFuture<ScriptDescriptorPointer> future = runner.run(script, bundleID);
    ScriptDescriptorPointer result;
    try {
        future.waitForFinished();
        result = future.result();
    } catch (const TabProviderError &failure) {
        return scriptFailure(failure, args.json());
    }
    if (args.json())
        return CommandResult::success(toJsonLine(toJson(*result)));
    const auto *value = dynamic_cast<const ScriptValueDescriptor *>(result.get());
    return CommandResult::success(
        (value ? value->value().display() : result->stringValue().value_or(QString())).toUtf8() +
        '\n');
}

} // namespace pelorin::cli
