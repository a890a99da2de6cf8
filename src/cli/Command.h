#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pelorin {
class LinuxServices;
}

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

// The process's services, built on the first call: most commands never need them.
using ServicesSource = std::function<LinuxServices &()>;

// Every command, those that need them bound to the process's services.
std::vector<Command> commands(const ServicesSource &services);

// Exit statuses shared by every command.
inline constexpr int exitFailure = 1; // the command could not do what was asked
inline constexpr int exitUsage = 2;   // the arguments are wrong
inline constexpr int exitRefused = 3; // the hotkey cannot be registered

} // namespace pelorin::cli
