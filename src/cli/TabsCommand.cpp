#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"
#include "cli/SearchResultOutput.h"
#include "cli/TabJson.h"

#include <QJsonArray>

namespace pelorin::cli {

// Every open tab: with --json {"tabs": [{id, …tab}], "failures": [{browser, bundleID,
// description}]}; otherwise "id<TAB>browser<TAB>title<TAB>url" lines, and the browsers that
// could not be read on stderr.
CommandResult runTabs(const QStringList &arguments)
{
    Arguments args(QStringLiteral("tabs"));
    if (const auto error = args.parse(arguments, 0, 0))
        return CommandResult::failure(exitUsage, *error);

    const TabFetchResult result = LiveTabs::fetch();
    if (args.json()) {
        QJsonArray tabs;
        for (const Tab &tab : result.tabs) {
            QJsonObject entry = TabJson::toJson(tab);
            entry.insert(QStringLiteral("id"), tab.id());
            tabs.append(entry);
        }
        QJsonArray failures;
        for (const TabFetchFailure &failure : result.failures)
            failures.append(LiveTabs::toJson(failure));
        return CommandResult::success(toJsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("tabs"), tabs}, {QStringLiteral("failures"), failures}})));
    }
    QByteArray text;
    for (const Tab &tab : result.tabs) {
        text += SearchResultOutput::oneLine(tab.id()).toUtf8() + '\t' +
                tab.browser.rawValue().toUtf8() + '\t' +
                SearchResultOutput::oneLine(tab.title).toUtf8() + '\t' +
                SearchResultOutput::oneLine(tab.url).toUtf8() + '\n';
    }
    return {0, text, LiveTabs::failureLines(result.failures)};
}

} // namespace pelorin::cli
