#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/LiveTabs.h"

#include <QJsonObject>

namespace pelorin::cli {

// Finds the open tab with that identity and brings it to the front in its browser: the panel's
// activation, asked by identity.
CommandResult runActivate(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("activate"));
    if (const auto error = args.parse(arguments, 1, 1))
        return CommandResult::failure(exitUsage, *error);
    const QString id = args.positional().first();

    QFuture<TabActivation> asked = services.tabSession().activate(id);
    asked.waitForFinished();
    const TabActivation activation = asked.result();
    switch (activation.outcome) {
    case TabActivation::Outcome::notFound:
        return {exitFailure,
                {},
                LiveTabs::failureLines(activation.listingFailures) +
                    "pelorin-ctl: activate: no open tab has the id “" + id.toUtf8() + "”\n"};
    case TabActivation::Outcome::failed:
        return CommandResult::failure(exitFailure, QStringLiteral("activate: ") +
                                                       activation.failureDescription());
    case TabActivation::Outcome::activated:
        break;
    }
    if (!args.json())
        return CommandResult::success({});
    return CommandResult::success(toJsonText(QJsonDocument(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("activated"), true}})));
}

} // namespace pelorin::cli
