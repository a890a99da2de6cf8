#include "core/browsers/TabScripts.h"

#include "core/browsers/AppleScriptValue.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

namespace pelorin::TabScripts {

namespace {

using Line = std::pair<int, QString>; // indent in spaces, text

QString join(std::initializer_list<Line> lines)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto &[indent, text] : lines)
        texts << QString(indent, u' ') + text;
    return texts.join(u'\n');
}

// The bundle identifier goes in as a literal, like every other value.
QString tellLine(const QString &bundleID)
{
    return QStringLiteral("tell application id ") + AppleScriptValue::stringLiteral(bundleID);
}

QString number(qint64 value)
{
    return QString::number(value);
}

// Lines 1 to 9 of both fetch scripts.
QString fetchHead(const QString &bundleID)
{
    return join({
        {0, tellLine(bundleID)},
        {4, QStringLiteral("set output to {}")},
        {4, QStringLiteral("repeat with w from 1 to count of windows")},
        {8, QStringLiteral("set win to window w")},
        {8, QStringLiteral("set winID to \"\"")},
        {8, QStringLiteral("try")},
        {12, QStringLiteral("set winID to id of win")},
        {8, QStringLiteral("end try")},
        {8, QStringLiteral("if (count of tabs of win) is 0 then")},
    });
}

// The tab-lookup block of the Safari activation; its first line takes the caller's indent.
QString safariLookup(qint64 tabIndex, const QString &url)
{
    const QString t = number(tabIndex);
    if (url.isEmpty())
        return QStringLiteral("if (count of urls) >= ") + t +
               QStringLiteral(" then set targetIdx to ") + t;
    const QString lit = AppleScriptValue::stringLiteral(url);
    return join({
        {0, QStringLiteral("if (count of urls) >= ") + t + QStringLiteral(" then")},
        {4, QStringLiteral("if (item ") + t + QStringLiteral(" of urls) is ") + lit +
                QStringLiteral(" then set targetIdx to ") + t},
        {0, QStringLiteral("end if")},
        {0, QStringLiteral("if targetIdx is 0 then")},
        {4, QStringLiteral("repeat with i from 1 to count of urls")},
        {8, QStringLiteral("if (item i of urls) is ") + lit + QStringLiteral(" then")},
        {12, QStringLiteral("set targetIdx to i")},
        {12, QStringLiteral("exit repeat")},
        {8, QStringLiteral("end if")},
        {4, QStringLiteral("end repeat")},
        {0, QStringLiteral("end if")},
        {0, QStringLiteral("if targetIdx is 0 then")},
        {4, QStringLiteral("if (count of urls) >= ") + t +
                QStringLiteral(" then set targetIdx to ") + t},
        {0, QStringLiteral("end if")},
    });
}

} // namespace

QString tabGoneMessage()
{
    return QStringLiteral("This tab is no longer open.");
}

QString chromiumFetch(const QString &bundleID)
{
    return fetchHead(bundleID) + u'\n' +
           join({
               {12, QStringLiteral("set end of output to {{}, {}, winID, {}, {}}")},
               {8, QStringLiteral("else")},
               {12, QStringLiteral("set tabIDs to {}")},
               {12, QStringLiteral("try")},
               {16, QStringLiteral("set tabIDs to id of every tab of win")},
               {12, QStringLiteral("end try")},
               // As far as the browser's model goes: what it has before what it lacks is kept.
               {12, QStringLiteral("set tabStates to {}")},
               {12, QStringLiteral("try")},
               {16, QStringLiteral("set end of tabStates to active tab index of win")},
               {16, QStringLiteral("set end of tabStates to audible of every tab of win")},
               {16, QStringLiteral("set end of tabStates to muted of every tab of win")},
               {16, QStringLiteral("set end of tabStates to pinned of every tab of win")},
               {16, QStringLiteral("set end of tabStates to last accessed of every tab of win")},
               {12, QStringLiteral("end try")},
               {12, QStringLiteral("set end of output to {title of every tab of win, URL of every "
                                   "tab of win, winID, tabIDs, tabStates}")},
               {8, QStringLiteral("end if")},
               {4, QStringLiteral("end repeat")},
               {4, QStringLiteral("return output")},
               {0, QStringLiteral("end tell")},
           });
}

QString safariFetch(const QString &bundleID)
{
    return fetchHead(bundleID) + u'\n' +
           join({
               {12, QStringLiteral("set end of output to {{}, {}, winID}")},
               {8, QStringLiteral("else")},
               {12, QStringLiteral("set end of output to {name of every tab of win, URL of every "
                                   "tab of win, winID}")},
               {8, QStringLiteral("end if")},
               {4, QStringLiteral("end repeat")},
               {4, QStringLiteral("return output")},
               {0, QStringLiteral("end tell")},
           });
}

QString chromiumActivateByTabID(const QString &bundleID, const QString &tabID)
{
    return join({
        {0, tellLine(bundleID)},
        {4, QStringLiteral("set targetWin to missing value")},
        {4, QStringLiteral("set targetIdx to 0")},
        {4, QStringLiteral("repeat with w from 1 to count of windows")},
        {8, QStringLiteral("set win to window w")},
        {8, QStringLiteral("try")},
        {12, QStringLiteral("set tabIDs to id of every tab of win")},
        {12, QStringLiteral("repeat with i from 1 to count of tabIDs")},
        {16, QStringLiteral("set v to item i of tabIDs")},
        {16, QStringLiteral("if ") + AppleScriptValue::idMatches(QStringLiteral("v"), tabID) +
                 QStringLiteral(" then")},
        {20, QStringLiteral("set targetWin to win")},
        {20, QStringLiteral("set targetIdx to i")},
        {20, QStringLiteral("exit repeat")},
        {16, QStringLiteral("end if")},
        {12, QStringLiteral("end repeat")},
        {8, QStringLiteral("end try")},
        {8, QStringLiteral("if targetIdx > 0 then exit repeat")},
        {4, QStringLiteral("end repeat")},
        {4, QStringLiteral("if targetIdx is 0 then error ") +
                AppleScriptValue::stringLiteral(tabGoneMessage()) + QStringLiteral(" number ") +
                number(tabGoneNumber)},
        {4, QStringLiteral("activate")},
        {4, QStringLiteral("set active tab index of targetWin to targetIdx")},
        {4, QStringLiteral("set index of targetWin to 1")},
        {0, QStringLiteral("end tell")},
    });
}

QString chromiumActivateByPosition(const QString &bundleID, qint64 windowIndex, qint64 tabIndex)
{
    const QString w = number(windowIndex);
    return join({
        {0, tellLine(bundleID)},
        {4, QStringLiteral("activate")},
        {4, QStringLiteral("set active tab index of window ") + w + QStringLiteral(" to ") +
                number(tabIndex)},
        {4, QStringLiteral("set index of window ") + w + QStringLiteral(" to 1")},
        {0, QStringLiteral("end tell")},
    });
}

QString safariActivateByWindowID(const QString &bundleID, const QString &windowID, qint64 tabIndex,
                                 const QString &url)
{
    return join({
        {0, tellLine(bundleID)},
        {4, QStringLiteral("set targetWin to missing value")},
        {4, QStringLiteral("repeat with w from 1 to count of windows")},
        {8, QStringLiteral("set didMatch to false")},
        {8, QStringLiteral("try")},
        {12, QStringLiteral("set v to id of window w")},
        {12, QStringLiteral("if ") + AppleScriptValue::idMatches(QStringLiteral("v"), windowID) +
                 QStringLiteral(" then set didMatch to true")},
        {8, QStringLiteral("end try")},
        {8, QStringLiteral("if didMatch then")},
        {12, QStringLiteral("set targetWin to window w")},
        {12, QStringLiteral("exit repeat")},
        {8, QStringLiteral("end if")},
        {4, QStringLiteral("end repeat")},
        {4, QStringLiteral("if targetWin is missing value then error \"This window is no longer "
                           "open.\" number 9001")},
        {4, QStringLiteral("set urls to {}")},
        {4, QStringLiteral("try")},
        {8, QStringLiteral("set urls to URL of every tab of targetWin")},
        {4, QStringLiteral("end try")},
        {4, QStringLiteral("set targetIdx to 0")},
        {4, safariLookup(tabIndex, url)},
        {4, QStringLiteral(
                "if targetIdx is 0 then error \"This tab is no longer open.\" number 9001")},
        {4, QStringLiteral("activate")},
        {4, QStringLiteral("set current tab of targetWin to tab targetIdx of targetWin")},
        {4, QStringLiteral("set index of targetWin to 1")},
        {0, QStringLiteral("end tell")},
    });
}

QString safariActivateByPosition(const QString &bundleID, qint64 windowIndex, qint64 tabIndex)
{
    const QString w = number(windowIndex);
    return join({
        {0, tellLine(bundleID)},
        {4, QStringLiteral("activate")},
        {4, QStringLiteral("set current tab of window ") + w + QStringLiteral(" to tab ") +
                number(tabIndex) + QStringLiteral(" of window ") + w},
        {4, QStringLiteral("set index of window ") + w + QStringLiteral(" to 1")},
        {0, QStringLiteral("end tell")},
    });
}

} // namespace pelorin::TabScripts
