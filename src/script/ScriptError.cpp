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

ScriptError ScriptError::fromApplication(qint64 number, const QString &applicationName,
                                         const QString &briefMessage)
{
    return {number, applicationName + QStringLiteral(" got an error: ") + briefMessage,
            briefMessage, applicationName};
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
