#include "cli/Command.h"
#include "cli/Commands.h"

namespace pelorin::cli {

const std::vector<Command> &commands()
{
    static const std::vector<Command> table{
        {QStringLiteral("tabs"), QStringLiteral("tabs [--json]"), runTabs},
        {QStringLiteral("search"), QStringLiteral("search QUERY [--json]"), runSearch},
        {QStringLiteral("activate"), QStringLiteral("activate TAB_ID [--json]"), runActivate},
        {QStringLiteral("browsers"), QStringLiteral("browsers [--json]"), runBrowsers},
        {QStringLiteral("bridge"),
         QStringLiteral(
             "bridge install|uninstall|status [--browser RAW [--data-dir DIR]] [--json]"),
         runBridge},
        {QStringLiteral("hotkey"),
         QStringLiteral("hotkey describe KEYCODE MODIFIERS [--json] | hotkey listen [--combo JSON] "
                        "[--count N]"),
         runHotkey},
        {QStringLiteral("match"), QStringLiteral("match PATTERN TEXT [--json]"), runMatch},
        {QStringLiteral("rank"), QStringLiteral("rank QUERY --tabs FILE [--json]"), runRank},
        {QStringLiteral("script"),
         QStringLiteral("script FILE [--simulate STATE.json]... [--json]"), runScript},
        {QStringLiteral("favicon"),
         QStringLiteral("favicon URL --browser RAW [--out FILE] [--json]"), runFavicon},
        {QStringLiteral("profiles"), QStringLiteral("profiles [--windows FILE] [--json]"),
         runProfiles},
    };
    return table;
}

} // namespace pelorin::cli
