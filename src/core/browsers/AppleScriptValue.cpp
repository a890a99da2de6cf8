#include "core/browsers/AppleScriptValue.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace pelorin {

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

bool allAsciiDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Decimal or scientific notation with nothing around it; strtod alone would also take spaces,
// hexadecimal, "inf" and "nan".
std::optional<double> parseReal(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' ||
              c == u'-'))
            return std::nullopt;
    }
    const std::string latin = text.toStdString();
    char *end = nullptr;
    const double value = std::strtod(latin.c_str(), &end);
    if (latin.empty() || end != latin.c_str() + latin.size())
        return std::nullopt;
    return value;
}

} // namespace

QString AppleScriptValue::stringLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'\r', u' ');
    escaped.replace(u'\n', u' ');
    return u'"' + escaped + u'"';
}

std::optional<QString> AppleScriptValue::idString(const ScriptDescriptorPointer &descriptor)
{
    if (!descriptor)
        return std::nullopt;
    const std::optional<QString> text = descriptor->stringValue();
    if (!text || text->isEmpty())
        return std::nullopt;
    if (allDigits(*text))
        return text;
    if (const std::optional<double> value = parseReal(*text)) {
        if (std::isfinite(*value) && std::fabs(*value) < 9e15 && std::trunc(*value) == *value)
            return QString::number(static_cast<qint64>(*value));
    }
    return text;
}

QString AppleScriptValue::idMatches(const QString &variable, const QString &id)
{
    const QString textComparison =
        u'(' + variable + QStringLiteral(" as text) is ") + stringLiteral(id);
    if (!id.isEmpty() && id.size() <= 15 && allAsciiDigits(id))
        return u'(' + variable + QStringLiteral(" is ") + id + QStringLiteral(" or ") +
               textComparison + u')';
    return u'(' + textComparison + u')';
}

} // namespace pelorin
