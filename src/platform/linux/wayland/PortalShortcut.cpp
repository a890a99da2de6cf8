/*
 * Translates shortcuts between the program's struct and their D-Bus form, and looks them up by id.
 * registerTypes() has to run before a list is sent, as QtDBus finds the streaming operators
 * through that registration.
 */
#include "platform/linux/wayland/PortalShortcut.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace pelorin {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    // Writing and reading must keep the same order, id then properties, to match (sa{sv}).
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace PortalShortcuts {

void registerTypes()
{
    // The structure and the list of it are separate D-Bus types, and each needs its own
    // registration.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QList<PortalShortcut> fromValue(const QVariant &value)
{
    QVariant inner = value;
    if (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    if (inner.metaType() == QMetaType::fromType<QList<PortalShortcut>>())
        return inner.value<QList<PortalShortcut>>();
    if (inner.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    const auto argument = inner.value<QDBusArgument>();
    // The signature is checked before reading, as extraction itself assumes the right type.
    if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
        return {};
    QList<PortalShortcut> shortcuts;
    argument >> shortcuts;
    return shortcuts;
}

// The pointer goes into `shortcuts`, so it lasts only while that list lives unchanged. With
// duplicate ids the first wins.
const PortalShortcut *find(const QList<PortalShortcut> &shortcuts, const QString &id)
{
    for (const PortalShortcut &shortcut : shortcuts) {
        if (shortcut.id == id)
            return &shortcut;
    }
    return nullptr;
}

} // namespace PortalShortcuts

} // namespace pelorin
