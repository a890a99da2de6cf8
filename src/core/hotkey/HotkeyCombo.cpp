#include "core/hotkey/HotkeyCombo.h"

#include "core/hotkey/KeyCodeNames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cmath>
#include <utility>

namespace pelorin {

namespace {

// Carbon bit and event flag, one for one.
constexpr std::array<std::pair<quint32, quint64>, 4> modifierPairs{{
    {CarbonModifier::command, EventModifierFlag::command},
    {CarbonModifier::shift, EventModifierFlag::shift},
    {CarbonModifier::option, EventModifierFlag::option},
    {CarbonModifier::control, EventModifierFlag::control},
}};

const QString keyCodeMember = QStringLiteral("keyCode");
const QString carbonModifiersMember = QStringLiteral("carbonModifiers");

std::optional<quint32> readUInt32(const QJsonObject &object, const QString &member)
{
    const QJsonValue value = object.value(member);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < 0 || number > 4294967295.0)
        return std::nullopt;
    return quint32(number);
}

} // namespace

QString HotkeyCombo::displayString() const
{
    QString text;
    if (carbonModifiers & CarbonModifier::control)
        text += QChar(0x2303);
    if (carbonModifiers & CarbonModifier::option)
        text += QChar(0x2325);
    if (carbonModifiers & CarbonModifier::shift)
        text += QChar(0x21E7);
    if (carbonModifiers & CarbonModifier::command)
        text += QChar(0x2318);
    return text + KeyCodeNames::name(keyCode);
}

QString HotkeyCombo::menuKeyEquivalent() const
{
    return KeyCodeNames::menuKeyEquivalent(keyCode);
}

quint64 HotkeyCombo::menuModifierMask() const
{
    quint64 flags = 0;
    for (const auto &[carbon, event] : modifierPairs) {
        if (carbonModifiers & carbon)
            flags |= event;
    }
    return flags;
}

quint32 HotkeyCombo::carbonModifiersFrom(quint64 eventModifierFlags)
{
    quint32 bits = 0;
    for (const auto &[carbon, event] : modifierPairs) {
        if (eventModifierFlags & event)
            bits |= carbon;
    }
    return bits;
}

QByteArray HotkeyCombo::toJson() const
{
    const QJsonObject object{{keyCodeMember, qint64(keyCode)},
                             {carbonModifiersMember, qint64(carbonModifiers)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HotkeyCombo> HotkeyCombo::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto keyCode = readUInt32(object, keyCodeMember);
    const auto modifiers = readUInt32(object, carbonModifiersMember);
    if (!keyCode || !modifiers)
        return std::nullopt;
    return HotkeyCombo{*keyCode, *modifiers};
}

} // namespace pelorin
