#pragma once

#include "core/host/ScriptHost.h"

#include <QString>

namespace pelorin {

// AppleScript's error numbers, so that callers read the same numbers they would on a Mac.
namespace ScriptErrorNumber {
inline constexpr qint64 syntax = -2741;       // compile error
inline constexpr qint64 cantGet = -1728;      // no such object
inline constexpr qint64 invalidIndex = -1719; // no element at that position
inline constexpr qint64 cantMakeType = -1700; // coercion failed
inline constexpr qint64 variableNotDefined = -2753;
inline constexpr qint64 applicationNotRunning = -600;
inline constexpr qint64 notAuthorized = -1743;
inline constexpr qint64 timedOut = -1712;
inline constexpr qint64 cantSet = -10006;
inline constexpr qint64 stackOverflow = -2706; // nested deeper than the engine walks
inline constexpr qint64 userError = -2700;     // `error` without a number
} // namespace ScriptErrorNumber

// A failure while compiling or running a script; thrown inside the engine, handed out as the
// host's error map.
struct ScriptError {
    qint64 number = 0;
    QString message;
    QString briefMessage;
    QString applicationName;

    static ScriptError syntax(const QString &expected, const QString &found);
    static ScriptError withMessage(qint64 number, const QString &message);
    // “Can’t get <what>.” (-1728): what a script reads of an object that has no such property.
    static ScriptError cantGet(const QString &what);
    // An error an application reports; AppleScript prefixes its name to the full message.
    static ScriptError fromApplication(qint64 number, const QString &applicationName,
                                       const QString &briefMessage);
    // A browser Pelorin cannot reach (-1743) or that does not answer in time (-1712), in the
    // words of this system, where browsers are reached through Pelorin's extension: the browser
    // by name and what to do.
    static ScriptError browserNotConnected(const QString &applicationName);
    static ScriptError browserTimedOut(const QString &applicationName);

    ScriptErrorInfo toErrorInfo() const;
};

} // namespace pelorin
