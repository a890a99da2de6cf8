#include "support/MutterKeyboard.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace pelorin::test {

namespace {

constexpr auto serviceName = "org.gnome.Mutter.RemoteDesktop";
constexpr auto objectPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr auto sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int callMilliseconds = 2'000;

// X11's key symbol for a character: Latin-1 stands for itself, the rest of Unicode is offset.
quint32 keysymOf(char32_t character)
{
    return character < 0x100 ? quint32(character) : 0x0100'0000 + quint32(character);
}

} // namespace

MutterKeyboard::MutterKeyboard(QDBusConnection bus)
    : bus_(std::move(bus))
{
}

MutterKeyboard::~MutterKeyboard()
{
    if (session_.isEmpty())
        return;
    bus_.call(QDBusMessage::createMethodCall(QLatin1String(serviceName), session_,
                                             QLatin1String(sessionInterface),
                                             QStringLiteral("Stop")),
              QDBus::Block, callMilliseconds);
}

bool MutterKeyboard::start()
{
    const QDBusMessage created = bus_.call(
        QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                       QLatin1String(serviceName), QStringLiteral("CreateSession")),
        QDBus::Block, callMilliseconds);
    if (created.type() != QDBusMessage::ReplyMessage) {
        error_ = QStringLiteral("no remote desktop session: ") + created.errorMessage();
        return false;
    }
    session_ = created.arguments().value(0).value<QDBusObjectPath>().path();
    const QDBusMessage started = bus_.call(
        QDBusMessage::createMethodCall(QLatin1String(serviceName), session_,
                                       QLatin1String(sessionInterface), QStringLiteral("Start")),
        QDBus::Block, callMilliseconds);
    if (started.type() != QDBusMessage::ReplyMessage) {
        error_ =
            QStringLiteral("the remote desktop session did not start: ") + started.errorMessage();
        return false;
    }
    // A new virtual keyboard loses its first key: let it lose one that does nothing.
    return press(shiftKey);
}

bool MutterKeyboard::notify(quint32 keysym, bool pressed)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(serviceName), session_,
                                                       QLatin1String(sessionInterface),
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    call << keysym << pressed;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, callMilliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error_ = QStringLiteral("key %1 not sent: %2").arg(keysym, 0, 16).arg(reply.errorMessage());
    return false;
}

bool MutterKeyboard::press(quint32 keysym)
{
    return notify(keysym, true) && notify(keysym, false);
}

bool MutterKeyboard::pressCombination(const QList<quint32> &modifiers, quint32 keysym)
{
    bool sent = true;
    for (const quint32 modifier : modifiers)
        sent = sent && notify(modifier, true);
    sent = sent && press(keysym);
    // Let go of every modifier, even after a failure, so none stays held.
    for (auto modifier = modifiers.crbegin(); modifier != modifiers.crend(); ++modifier)
        sent = notify(*modifier, false) && sent;
    return sent;
}

bool MutterKeyboard::type(const QString &text)
{
    for (const char32_t character : text.toUcs4()) {
        if (!press(keysymOf(character)))
            return false;
    }
    return true;
}

} // namespace pelorin::test
