#pragma once

#include "core/host/ScriptHost.h"
#include "script/ScriptApplicationResolver.h"

#include <QJsonValue>
#include <memory>

namespace pelorin {

// The scripting host on Linux: compiles and runs the AppleScript subset the tab providers use.
// The applications that `tell application id` names come from the resolver.
class ScriptEngine final : public ScriptHost {
public:
    explicit ScriptEngine(std::shared_ptr<ScriptApplicationResolver> resolver);

    // Never nullptr: every text can be taken (it may still fail to compile).
    std::unique_ptr<ScriptObject> createScript(const QString &source) override;

    // What a tool shows of a script and its result, without looking inside the engine.
    // The bundle identifier of the first `tell application id "…"` that compiling reaches;
    // empty when there is none.
    static QString firstTellTarget(const QString &source);
    // A result in AppleScript's notation: {1, "a", missing value}. A result of another host
    // shows as its text.
    static QString display(const ScriptDescriptor &result);
    // A result as JSON: lists as arrays, texts, numbers and Booleans as themselves, missing
    // value and references as null.
    static QJsonValue toJson(const ScriptDescriptor &result);

private:
    std::shared_ptr<ScriptApplicationResolver> resolver_;
};

} // namespace pelorin
