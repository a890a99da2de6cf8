#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pelorin {

class ScriptableApplication;
class ScriptValue;

using ScriptList = std::vector<ScriptValue>;
using ScriptElementKey = quint64;

// A window or a tab of an application, held by the application's own key so that it stays the
// same object when windows are reordered.
struct ScriptObjectReference {
    enum class Kind { window, tab };

    Kind kind;
    std::shared_ptr<ScriptableApplication> application;
    ScriptElementKey window;
    ScriptElementKey tab; // tabs only

    bool sameObject(const ScriptObjectReference &other) const;
};

// One value of the script language. Lists are shared by reference, as in AppleScript: `set end of`
// changes the list every variable holding it sees.
//
// A script can nest lists as deep as it runs long (`set end of inner to {}` then `set inner to
// item 1 of inner`), so everything that walks a value checks the depth: past maximumDepth it
// throws a ScriptError (-2706) instead of running out of stack. Freeing a list never recurses.
class ScriptValue {
public:
    enum class Type { missingValue, boolean, integer, real, text, list, reference };

    static constexpr int maximumDepth = 1000;
    // Throws the -2706 error when `depth` nested lists are more than a walk may enter.
    static void checkDepth(int depth);

    ScriptValue() = default; // missing value
    static ScriptValue boolean(bool value);
    static ScriptValue integer(qint64 value);
    static ScriptValue real(double value);
    static ScriptValue text(QString value);
    static ScriptValue list(ScriptList items = {});
    static ScriptValue reference(ScriptObjectReference reference);

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNumber() const { return type() == Type::integer || type() == Type::real; }

    bool asBoolean() const { return std::get<bool>(data_); }
    qint64 asInteger() const { return std::get<qint64>(data_); }
    double asReal() const { return std::get<double>(data_); }
    // Integers and reals as a real.
    double asNumber() const;
    const QString &asText() const { return std::get<QString>(data_); }
    ScriptList &items() const { return *std::get<std::shared_ptr<ScriptList>>(data_); }
    const ScriptObjectReference &asReference() const
    {
        return *std::get<std::shared_ptr<const ScriptObjectReference>>(data_);
    }

    // A copy that shares no list with this value; lists that nobody else holds are kept as they
    // are. Storing only such copies inside lists keeps every list a tree (no cycles).
    ScriptValue detached() const;
    // A copy that shares no list with anything.
    ScriptValue deepCopy() const;

    // How much the value holds: one per value, plus the length of each text. What building it
    // cost, give or take a constant.
    std::size_t weight() const;

    // AppleScript's `is`: numbers by value, texts ignoring case, lists item by item; never
    // converts between types.
    bool equals(const ScriptValue &other) const;

    // The value as text the way `as text` makes it; nothing for references.
    std::optional<QString> toText() const;
    // The value as AppleScript shows it in results and error messages: {1, "a", missing value}.
    QString display() const;

private:
    using Data =
        std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<ScriptList>,
                     std::shared_ptr<const ScriptObjectReference>>;
    explicit ScriptValue(Data data)
        : data_(std::move(data))
    {
    }
    static void destroyList(ScriptList *list);
    ScriptValue detached(int depth) const;
    ScriptValue deepCopy(int depth) const;
    bool equals(const ScriptValue &other, int depth) const;
    std::optional<QString> toText(int depth) const;
    QString display(int depth) const;
    std::size_t weight(int depth) const;

    Data data_;
};

// AppleScript's way of writing a real: 42.0, 0.5, 1.0E+4, 1.23456E+5, 1.0E-5.
QString formatScriptReal(double value);

} // namespace pelorin
