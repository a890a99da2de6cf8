/*
 * Runs a script file against browsers and prints its result. Each --simulate file becomes a
 * SimulatedBrowser in the registry that the engine is built on; without such files the registry
 * gets a resolver for the bridge instead. The script's first tell target, or failing that the
 * first simulated browser, gives the bundle ID passed to the runner. The runner answers through a
 * future, and a TabProviderError stored there is turned into a failure, as text or JSON.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "core/browsers/AppleScriptRunner.h"
#include "platform/linux/bridge/BridgeApplicationResolver.h"
#include "script/ScriptApplicationRegistry.h"
#include "script/ScriptEngine.h"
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

// One JSON value on a line; QJsonDocument only holds arrays and objects.
QByteArray toJsonLine(const QJsonValue &value)
{
    if (value.isArray())
        return toJsonText(QJsonDocument(value.toArray()));
    // The value is wrapped in an array and the brackets are cut off again: 42 is written as [42],
    // four bytes, and mid(1, 2) leaves 42.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2) + '\n';
}

QString kindName(TabProviderError::Kind kind)
{
    // There is no default label, so a compiler that checks enum switches can point at a kind added
    // later.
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
    // The JSON goes in the third member, the error output; the normal output stays empty, so a
    // reader of results does not mistake it for one.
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
    QString bundleID = ScriptEngine::firstTellTarget(script);
    // --simulate may be given several times; values() returns the files in the order given.
    for (const QString &path : args.parser().values(QStringLiteral("simulate"))) {
        const std::optional<QByteArray> state = readFile(path, &error);
        if (!state)
            return CommandResult::failure(exitFailure, error);
        const std::shared_ptr<SimulatedBrowser> browser =
            SimulatedBrowser::fromJson(*state, &error);
        // fromJson sees only the bytes, so the path is put in front of its message here;
        // readFile's message has it already.
        if (!browser)
            return CommandResult::failure(exitFailure, path + QStringLiteral(": ") + error);
        registry->add(browser->bundleID(), browser);
        // With no tell target and two state files, the first file's browser fills bundleID and the
        // second finds it set.
        if (bundleID.isEmpty())
            bundleID = browser->bundleID();
    }

    // A runner of its own, whose engine reaches the simulated browsers (without them, the real
    // ones through the bridge).
    const AppleScriptRunner runner(std::make_shared<ScriptEngine>(registry));
    QFuture<ScriptDescriptorPointer> future = runner.run(script, bundleID);
    ScriptDescriptorPointer result;
    // QFuture rethrows a stored exception from waitForFinished() as well as from result(), so both
    // calls stand inside the try.
    try {
        future.waitForFinished();
        result = future.result();
    } catch (const TabProviderError &failure) {
        return scriptFailure(failure, args.json());
    }
    if (args.json())
        return CommandResult::success(toJsonLine(ScriptEngine::toJson(*result)));
    return CommandResult::success(ScriptEngine::display(*result).toUtf8() + '\n');
}

} // namespace pelorin::cli
