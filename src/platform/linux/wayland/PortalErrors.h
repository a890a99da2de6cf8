#pragma once

#include <QLatin1String>
#include <QString>

namespace pelorin::PortalErrors {

// Nothing owns the portal's name and the bus cannot start it.
inline bool isMissingService(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// What a portal without the interface answers: GLib's services say UnknownMethod for an unknown
// interface, and InvalidArgs for a property of one.
inline bool isMissingInterface(const QString &errorName)
{
    for (const char *name :
         {"UnknownInterface", "UnknownMethod", "UnknownObject", "UnknownProperty", "InvalidArgs"}) {
        if (errorName == QLatin1String("org.freedesktop.DBus.Error.") + QLatin1String(name))
            return true;
    }
    return false;
}

inline bool isNoAnswer(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

} // namespace pelorin::PortalErrors
