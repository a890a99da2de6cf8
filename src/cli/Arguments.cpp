#include "cli/Arguments.h"

namespace pelorin::cli {

Arguments::Arguments(QString command)
    : command_(std::move(command))
{
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addOption({QStringLiteral("json"), QStringLiteral("Print JSON.")});
}

std::optional<QString> Arguments::parse(const QStringList &arguments, int minimumPositional,
                                        int maximumPositional)
{
    // QCommandLineParser expects the program name first.
    if (!parser_.parse(QStringList{command_} + arguments))
        return command_ + QStringLiteral(": ") + parser_.errorText();
    const qsizetype count = parser_.positionalArguments().size();
    if (count < minimumPositional)
        return command_ + QStringLiteral(": missing arguments");
    if (count > maximumPositional)
        return command_ + QStringLiteral(": unexpected argument “") +
               parser_.positionalArguments().last() + QStringLiteral("”");
    return std::nullopt;
}

QByteArray toJsonText(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Indented);
}

} // namespace pelorin::cli
