#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace pelorin {

// One value a script answered: a list, a text, a number, a Boolean, missing value, or a
// reference to an application object. Immutable, so it may cross threads.
class ScriptDescriptor {
public:
    enum class Kind { list, text, integer, real, boolean, missingValue, reference };

    virtual ~ScriptDescriptor() = default;

    virtual Kind kind() const = 0;
    // The number of items of a list; 0 for anything else.
    virtual qint64 numberOfItems() const = 0;
    // The item at a 1-based position, or nothing when there is no such item.
    virtual std::shared_ptr<const ScriptDescriptor> descriptorAtIndex(qint64 index) const = 0;
    // The value coerced to text, or nothing when it cannot be.
    virtual std::optional<QString> stringValue() const = 0;
    // The value of a Boolean, or of an integer or a real as a double; nothing for anything else
    // (a text is never read as one). For values read by the thousand, which text would slow.
    virtual std::optional<bool> booleanValue() const = 0;
    virtual std::optional<double> numberValue() const = 0;
};

using ScriptDescriptorPointer = std::shared_ptr<const ScriptDescriptor>;

// Why a compile or an execution failed: a map with (some of) the four keys below.
using ScriptErrorInfo = QVariantMap;

namespace ScriptErrorKey {
inline const QString number = QStringLiteral("NSAppleScriptErrorNumber");             // integer
inline const QString message = QStringLiteral("NSAppleScriptErrorMessage");           // text
inline const QString briefMessage = QStringLiteral("NSAppleScriptErrorBriefMessage"); // text
inline const QString appName = QStringLiteral("NSAppleScriptErrorAppName");           // text
} // namespace ScriptErrorKey

// A script object made from one source text.
class ScriptObject {
public:
    virtual ~ScriptObject() = default;

    // False when the text does not compile; errorInfo then usually says why.
    virtual bool compile(std::optional<ScriptErrorInfo> &errorInfo) = 0;
    // The result; on failure errorInfo is set (and the result is meaningless). Compiles first
    // when compile() was not called.
    virtual ScriptDescriptorPointer execute(std::optional<ScriptErrorInfo> &errorInfo) = 0;
};

// The scripting facility the runner talks to. Its objects are used on one thread at a time.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // A script object for the text, or nullptr when the text cannot even be taken.
    virtual std::unique_ptr<ScriptObject> createScript(const QString &source) = 0;
};

} // namespace pelorin
