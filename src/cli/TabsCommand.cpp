#include "cli/Arguments.h"
#include "cli/ColumnWriter.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"
#include "cli/TabJson.h"
#include "core/search/TabOrder.h"

#include <QJsonArray>

namespace pelorin::cli {

// Every open tab: with --json {"tabs": [{id, …tab}], "failures": [{browser, bundleID,
// description}]}; otherwise "id<TAB>browser<TAB>title<TAB>url" lines, and the browsers that
// could not be read on stderr. With --recent the tabs are listed most recent first, as the panel
// can list them. A browser that could not be read fails the command: the tabs that were read
// are still printed, but a listing with a browser missing is never a success.
CommandResult runTabs(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("tabs"));
    args.parser().addOption(LiveTabs::recentOption());
    if (const auto error = args.parse(arguments, 0, 0))
        return CommandResult::failure(exitUsage, *error);

    const TabFetchResult result = LiveTabs::fetch(services.aggregator());
    const QList<Tab> listed = inOrder(result.tabs, LiveTabs::orderOf(args));
    const int exitCode = result.failures.isEmpty() ? 0 : exitFailure;
    if (args.json()) {
        QJsonArray tabs;
        for (const Tab &tab : listed) {
            QJsonObject entry = TabJson::toJson(tab);
            entry.insert(QStringLiteral("id"), tab.id());
            tabs.append(entry);
        }
        QJsonArray failures;
        for (const TabFetchFailure &failure : result.failures)
            failures.append(LiveTabs::toJson(failure));
        return {exitCode,
                toJsonText(QJsonDocument(QJsonObject{{QStringLiteral("tabs"), tabs},
                                                     {QStringLiteral("failures"), failures}})),
                LiveTabs::failureLines(result.failures)};
    }
    ColumnWriter lines;
    for (const Tab &tab : listed) {
        lines.text(tab.id()).text(tab.browser.rawValue()).text(tab.title).text(tab.url);
        lines.endLine();
    }
    return {exitCode, lines.take(), LiveTabs::failureLines(result.failures)};
}

} // namespace pelorin::cli
