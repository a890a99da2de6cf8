#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace pelorin {

// One shortcut as the GlobalShortcuts portal passes it, the D-Bus type (sa{sv}): an id of the
// application's choosing and its properties ("description" and "preferred_trigger" when asked
// for; "description" and "trigger_description" in the desktop's answers).
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    friend bool operator==(const PortalShortcut &, const PortalShortcut &) = default;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

namespace PortalShortcuts {

// Lets QtDBus send and receive lists of shortcuts, a(sa{sv}). Idempotent.
void registerTypes();
// The list in a value of a result or option map ("shortcuts"); empty when there is none or it has
// another type.
QList<PortalShortcut> fromValue(const QVariant &value);
// The shortcut `id` in `shortcuts`, if there.
const PortalShortcut *find(const QList<PortalShortcut> &shortcuts, const QString &id);

} // namespace PortalShortcuts

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::PortalShortcut)
