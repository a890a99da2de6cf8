#pragma once

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QString>
#include <optional>

namespace pelorin::cli {

// A parser for one command's arguments, with the --json option every command takes.
class Arguments {
public:
    explicit Arguments(QString command);

    QCommandLineParser &parser() { return parser_; }
    // Parses the arguments; on failure returns the message to show.
    std::optional<QString> parse(const QStringList &arguments, int minimumPositional,
                                 int maximumPositional);
    bool json() const { return parser_.isSet(QStringLiteral("json")); }
    bool isSet(const QString &option) const { return parser_.isSet(option); }
    QStringList positional() const { return parser_.positionalArguments(); }
    QString value(const QString &option) const { return parser_.value(option); }

private:
    QString command_;
    QCommandLineParser parser_;
};

QByteArray toJsonText(const QJsonDocument &document);

} // namespace pelorin::cli
