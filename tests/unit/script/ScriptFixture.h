/*
 * Gives each test an engine and a registry of its own, so that nothing registered in one test is
 * seen by the next. browser() loads an application from JSON and puts it in the registry, which
 * the engine also holds; run() then executes a source on that engine and packs the value or the
 * error into an Outcome. An application must be registered before the script that addresses it
 * runs.
 */
#pragma once

#include "script/ScriptApplicationRegistry.h"
#include "script/ScriptEngine.h"
#include "script/ScriptValueDescriptor.h"
#include "script/SimulatedBrowser.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin::test {

// Runs scripts on the engine against simulated browsers loaded from JSON states.
class ScriptFixture : public ::testing::Test {
protected:
    struct Outcome {
        ScriptValue value;
        std::optional<ScriptErrorInfo> error;

        qint64 number() const
        {
            // 0 stands for "no error", so a case that expects a failure has to name another
            // number.
            return error ? error->value(ScriptErrorKey::number).toLongLong() : 0;
        }
        QString message() const
        {
            return error ? error->value(ScriptErrorKey::message).toString() : QString();
        }
        QString shown() const { return value.display(); }
    };

    std::shared_ptr<SimulatedBrowser> browser(const QByteArray &json)
    {
        QString error;
        std::shared_ptr<SimulatedBrowser> made = SimulatedBrowser::fromJson(json, &error);
        EXPECT_TRUE(made) << error.toStdString();
        if (made)
            registry->add(made->bundleID(), made);
        return made;
    }

    Outcome run(const QString &source)
    {
        std::unique_ptr<ScriptObject> script = engine.createScript(source);
        Outcome outcome;
        const ScriptDescriptorPointer result = script->execute(outcome.error);
        // A failed execute returns null, so the result may be dereferenced only after this check.
        if (!outcome.error)
            outcome.value = static_cast<const ScriptValueDescriptor &>(*result).value();
        return outcome;
    }

    // Must stay above the engine: members are initialized in order of declaration, and the engine
    // takes this pointer.
    std::shared_ptr<ScriptApplicationRegistry> registry =
        std::make_shared<ScriptApplicationRegistry>();
    ScriptEngine engine{registry};
};

} // namespace pelorin::test
