#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pelorin::cli {

// What a command produced. main() prints it all at once, so nothing is printed half-way.
struct CommandResult {
    int exitCode = 0;
    QByteArray out;
    QByteArray err;

    static CommandResult success(QByteArray out) { return {0, std::move(out), {}}; }
    static CommandResult failure(int exitCode, const QString &message)
    {
        return {exitCode, {}, "pelorin-ctl: " + message.toUtf8() + '\n'};
    }
};

struct Command {
    QString name;
    QString synopsis;
    // Receives the arguments after the command name.
    std::function<CommandResult(const QStringList &arguments)> run;
};

const std::vector<Command> &commands();

// Exit statuses shared by every command.
inline constexpr int exitUsage = 2;

} // namespace pelorin::cli
