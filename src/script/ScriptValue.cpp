#include "script/ScriptValue.h"

#include "script/ScriptError.h"
#include "script/ScriptableApplication.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace pelorin {

bool ScriptObjectReference::sameObject(const ScriptObjectReference &other) const
{
    return kind == other.kind && application == other.application && window == other.window &&
           (kind == Kind::window || tab == other.tab);
}

ScriptValue ScriptValue::boolean(bool value)
{
    return ScriptValue(Data(value));
}
ScriptValue ScriptValue::integer(qint64 value)
{
    return ScriptValue(Data(value));
}
ScriptValue ScriptValue::real(double value)
{
    return ScriptValue(Data(value));
}
ScriptValue ScriptValue::text(QString value)
{
    return ScriptValue(Data(std::move(value)));
}

ScriptValue ScriptValue::list(ScriptList items)
{
    return ScriptValue(
        Data(std::shared_ptr<ScriptList>(new ScriptList(std::move(items)), &destroyList)));
}

// Frees a list and the lists only it holds one level at a time: the items of each such list
// move onto a worklist first, so a list freed later is already empty.
void ScriptValue::destroyList(ScriptList *list)
{
    std::vector<ScriptList> pending;
    pending.push_back(std::move(*list));
    delete list;
    while (!pending.empty()) {
        ScriptList current = std::move(pending.back());
        pending.pop_back();
        for (ScriptValue &item : current) {
            if (item.type() != Type::list)
                continue;
            const auto &shared = std::get<std::shared_ptr<ScriptList>>(item.data_);
            if (shared.use_count() == 1)
                pending.push_back(std::move(*shared));
        }
    }
}

void ScriptValue::checkDepth(int depth)
{
    if (depth > maximumDepth)
        throw ScriptError::withMessage(ScriptErrorNumber::stackOverflow,
                                       QStringLiteral("The list is nested too deeply."));
}

ScriptValue ScriptValue::reference(ScriptObjectReference reference)
{
    return ScriptValue(Data(std::make_shared<const ScriptObjectReference>(std::move(reference))));
}

double ScriptValue::asNumber() const
{
    return type() == Type::integer ? static_cast<double>(asInteger()) : asReal();
}

ScriptValue ScriptValue::detached() const
{
    return detached(0);
}

ScriptValue ScriptValue::detached(int depth) const
{
    if (type() != Type::list)
        return *this;
    checkDepth(depth);
    const auto &shared = std::get<std::shared_ptr<ScriptList>>(data_);
    if (shared.use_count() > 1)
        return deepCopy(depth);
    // Nobody else holds this list, but its items may still be held elsewhere.
    for (ScriptValue &item : *shared)
        item = item.detached(depth + 1);
    return *this;
}

ScriptValue ScriptValue::deepCopy() const
{
    return deepCopy(0);
}

ScriptValue ScriptValue::deepCopy(int depth) const
{
    if (type() != Type::list)
        return *this;
    checkDepth(depth);
    ScriptList copy;
    copy.reserve(items().size());
    for (const ScriptValue &item : items())
        copy.push_back(item.deepCopy(depth + 1));
    return list(std::move(copy));
}

std::size_t ScriptValue::weight() const
{
    return weight(0);
}

std::size_t ScriptValue::weight(int depth) const
{
    if (type() == Type::text)
        return 1 + static_cast<std::size_t>(asText().size());
    if (type() != Type::list)
        return 1;
    checkDepth(depth);
    std::size_t total = 1;
    for (const ScriptValue &item : items())
        total += item.weight(depth + 1);
    return total;
}

bool ScriptValue::equals(const ScriptValue &other) const
{
    return equals(other, 0);
}

bool ScriptValue::equals(const ScriptValue &other, int depth) const
{
    if (isNumber() && other.isNumber()) {
        if (type() == Type::integer && other.type() == Type::integer)
            return asInteger() == other.asInteger();
        return asNumber() == other.asNumber();
    }
    if (type() != other.type())
        return false;
    switch (type()) {
    case Type::missingValue:
        return true;
    case Type::boolean:
        return asBoolean() == other.asBoolean();
    case Type::text:
        return asText().compare(other.asText(), Qt::CaseInsensitive) == 0;
    case Type::list: {
        checkDepth(depth);
        const ScriptList &mine = items();
        const ScriptList &theirs = other.items();
        if (mine.size() != theirs.size())
            return false;
        for (std::size_t i = 0; i < mine.size(); ++i) {
            if (!mine[i].equals(theirs[i], depth + 1))
                return false;
        }
        return true;
    }
    case Type::reference:
        return asReference().sameObject(other.asReference());
    case Type::integer:
    case Type::real:
        break;
    }
    return false;
}

std::optional<QString> ScriptValue::toText() const
{
    return toText(0);
}

std::optional<QString> ScriptValue::toText(int depth) const
{
    switch (type()) {
    case Type::missingValue:
        return QStringLiteral("missing value");
    case Type::boolean:
        return asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::integer:
        return QString::number(asInteger());
    case Type::real:
        return formatScriptReal(asReal());
    case Type::text:
        return asText();
    case Type::list: {
        checkDepth(depth);
        QString joined;
        for (const ScriptValue &item : items()) {
            const std::optional<QString> text = item.toText(depth + 1);
            if (!text)
                return std::nullopt;
            joined += *text;
        }
        return joined;
    }
    case Type::reference:
        break;
    }
    return std::nullopt;
}

QString ScriptValue::display() const
{
    return display(0);
}

QString ScriptValue::display(int depth) const
{
    switch (type()) {
    case Type::text: {
        QString escaped = asText();
        escaped.replace(u'\\', QStringLiteral("\\\\"));
        escaped.replace(u'"', QStringLiteral("\\\""));
        return u'"' + escaped + u'"';
    }
    case Type::list: {
        checkDepth(depth);
        QStringList shown;
        for (const ScriptValue &item : items())
            shown << item.display(depth + 1);
        return u'{' + shown.join(QStringLiteral(", ")) + u'}';
    }
    case Type::reference: {
        const ScriptObjectReference &reference = asReference();
        const QString application =
            QStringLiteral("application \"") + reference.application->name() + u'"';
        return reference.kind == ScriptObjectReference::Kind::window
                   ? QStringLiteral("window of ") + application
                   : QStringLiteral("tab of window of ") + application;
    }
    default:
        return *toText();
    }
}

QString formatScriptReal(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0.0");
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e4) {
        QString fixed = QString::number(value, 'f', QLocale::FloatingPointShortest);
        if (!fixed.contains(u'.'))
            fixed += QStringLiteral(".0");
        return fixed;
    }
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(u'e');
    QString mantissa = scientific.left(e);
    if (!mantissa.contains(u'.'))
        mantissa += QStringLiteral(".0");
    const QChar sign = scientific.at(e + 1);
    QString exponent = scientific.mid(e + 2);
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return mantissa + u'E' + sign + exponent;
}

} // namespace pelorin
