#include "script/ScriptError.h"

namespace pelorin {

ScriptError ScriptError::syntax(const QString &expected, const QString &found)
{
    return withMessage(ScriptErrorNumber::syntax, QStringLiteral("Expected ") + expected +
                                                      QStringLiteral(" but found ") + found + u'.');
}

ScriptError ScriptError::withMessage(qint64 number, const QString &message)
{
    return {number, message, message, {}};
}

ScriptError ScriptError::cantGet(const QString &what)
{
    return withMessage(ScriptErrorNumber::cantGet, QStringLiteral("Can’t get ") + what + u'.');
}

ScriptError ScriptError::fromApplication(qint64 number, const QString &applicationName,
                                         const QString &briefMessage)
{
    return {number, applicationName + QStringLiteral(" got an error: ") + briefMessage,
            briefMessage, applicationName};
}

ScriptError ScriptError::browserNotConnected(const QString &applicationName)
{
    const QString message = QStringLiteral("%1 is not connected to Pelorin. Run “pelorin-ctl "
                                           "bridge install” and load the Pelorin extension in %1.")
                                .arg(applicationName);
    return {ScriptErrorNumber::notAuthorized, message, message, applicationName};
}

ScriptError ScriptError::browserTimedOut(const QString &applicationName)
{
    const QString message = QStringLiteral("%1 did not answer in time. It may be busy: try again. "
                                           "If it keeps happening, reload the Pelorin extension "
                                           "in %1 or restart %1.")
                                .arg(applicationName);
    return {ScriptErrorNumber::timedOut, message, message, applicationName};
}

ScriptErrorInfo ScriptError::toErrorInfo() const
{
    ScriptErrorInfo info{
        {ScriptErrorKey::number, number},
        {ScriptErrorKey::message, message},
        {ScriptErrorKey::briefMessage, briefMessage},
    };
    if (!applicationName.isEmpty())
        info.insert(ScriptErrorKey::appName, applicationName);
    return info;
}

} // namespace pelorin
