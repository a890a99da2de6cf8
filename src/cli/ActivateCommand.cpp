#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"

#include <QJsonObject>

namespace pelorin::cli {

// Finds the open tab with that identity and brings it to the front in its browser.
CommandResult runActivate(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("activate"));
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const QString id = args.positional().first();

    const TabFetchResult result = LiveTabs::fetch(services.aggregator());
    const auto found = std::find_if(result.tabs.begin(), result.tabs.end(),
                                    [&](const Tab &tab) { return tab.id() == id; });
    if (found == result.tabs.end()) {
        return {exitFailure,
                {},
                LiveTabs::failureLines(result.failures) +
                    "pelorin-ctl: activate: no open tab has the id “" + id.toUtf8() + "”\n"};
    }
    auto activation = services.providers().make(found->browser)->activate(*found);
    try {
        activation.waitForFinished();
    } catch (const TabProviderError &error) {
        return CommandResult::failure(exitFailure,
                                      QStringLiteral("activate: ") + error.description());
    }
    if (!args.json())
        return CommandResult::success({});
    return CommandResult::success(toJsonText(QJsonDocument(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("activated"), true}})));
}

} // namespace pelorin::cli
