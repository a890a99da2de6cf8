#include "cli/Command.h"
#include "cli/Commands.h"

namespace pelorin::cli {

std::vector<Command> commands(const ServicesSource &services)
{
    const auto with = [&services](CommandResult (*run)(LinuxServices &, const QStringList &)) {
        return [services, run](const QStringList &arguments) { return run(services(), arguments); };
    };
    return {
        {QStringLiteral("tabs"), QStringLiteral("tabs [--recent] [--json]"), with(runTabs)},
        {QStringLiteral("search"), QStringLiteral("search QUERY [--recent] [--json]"),
         with(runSearch)},
        {QStringLiteral("activate"), QStringLiteral("activate TAB_ID [--json]"), with(runActivate)},
        {QStringLiteral("browsers"), QStringLiteral("browsers [--json]"), with(runBrowsers)},
        {QStringLiteral("bridge"),
         QStringLiteral(
             "bridge install|uninstall|status [--browser RAW [--data-dir DIR]] [--json]"),
         with(runBridge)},
        {QStringLiteral("hotkey"),
         QStringLiteral("hotkey describe KEYCODE MODIFIERS [--json] | hotkey listen [--combo JSON] "
                        "[--count N] | hotkey forget"),
         with(runHotkey)},
        {QStringLiteral("match"), QStringLiteral("match PATTERN TEXT [--json]"), runMatch},
        {QStringLiteral("rank"), QStringLiteral("rank QUERY --tabs FILE [--json]"), runRank},
        {QStringLiteral("script"),
         QStringLiteral("script FILE [--simulate STATE.json]... [--json]"), with(runScript)},
        {QStringLiteral("favicon"),
         QStringLiteral("favicon URL --browser RAW [--out FILE] [--json]"), with(runFavicon)},
        {QStringLiteral("profiles"), QStringLiteral("profiles [--windows FILE] [--json]"),
         with(runProfiles)},
    };
}

} // namespace pelorin::cli
