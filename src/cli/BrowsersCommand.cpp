#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "core/browsers/BrowserKind.h"
#include "core/browsers/BrowserPresence.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace pelorin::cli {

namespace {

struct BrowserReport {
    BrowserKind kind;
    std::optional<QString> dataDirectory;
    bool installed;
    bool running;
};

QJsonObject toJson(const BrowserReport &report)
{
    return {
        {QStringLiteral("rawValue"), report.kind.rawValue()},
        {QStringLiteral("displayName"), report.kind.displayName()},
        {QStringLiteral("bundleID"), report.kind.bundleID()},
        {QStringLiteral("dataDirectory"),
         report.dataDirectory ? QJsonValue(*report.dataDirectory) : QJsonValue()},
        {QStringLiteral("installed"), report.installed},
        {QStringLiteral("running"), report.running},
    };
}

QByteArray toText(const std::vector<BrowserReport> &reports)
{
    QString text;
    QTextStream stream(&text);
    for (const BrowserReport &report : reports) {
        stream << qSetFieldWidth(10) << Qt::left << report.kind.rawValue() << qSetFieldWidth(16)
               << report.kind.displayName() << qSetFieldWidth(28) << report.kind.bundleID()
               << qSetFieldWidth(0) << (report.installed ? "installed" : "not installed") << ", "
               << (report.running ? "running" : "not running")
               << ", data: " << report.dataDirectory.value_or(QStringLiteral("none")) << '\n';
    }
    stream.flush();
    return text.toUtf8();
}

} // namespace

CommandResult runBrowsers(LinuxServices &services, const QStringList &arguments)
{
    Arguments args(QStringLiteral("browsers"));
    if (const auto error = args.parse(arguments, 0, 0))
        return CommandResult::failure(exitUsage, *error);

    const Workspace &workspace = services.workspace();
    const std::vector<RunningApplication> running = workspace.runningApplications();
    std::vector<BrowserReport> reports;
    for (BrowserKind kind : BrowserKind::allCases()) {
        reports.push_back({kind, BrowserPresence::dataFolder(kind, services.fileManager()),
                           BrowserPresence::icon(kind, workspace).has_value(),
                           BrowserPresence::isRunning(kind, running)});
    }

    if (!args.json())
        return CommandResult::success(toText(reports));
    QJsonArray entries;
    for (const BrowserReport &report : reports)
        entries.append(toJson(report));
    return CommandResult::success(toJsonText(QJsonDocument(entries)));
}

} // namespace pelorin::cli
