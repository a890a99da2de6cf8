#include "cli/TabJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace pelorin::cli::TabJson {

namespace {

QJsonValue optionalText(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QString quoted(const QString &key) {
    return QStringLiteral("\u201c") + key + QStringLiteral("\u201d");
}

bool readText(const QJsonObject &object, const QString &key, QString &out, QString &error) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        error = quoted(key) + (value.isUndefined() ? QStringLiteral(" is missing")
                                                   : QStringLiteral(" must be a string"));
        return false;
    }
    out = value.toString();
    return true;
}

bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &out,
                      QString &error) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString()) {
        error = quoted(key) + QStringLiteral(" must be a string or null");
        return false;
    }
    out = value.toString();
    return true;
}

bool readIndex(const QJsonObject &object, const QString &key, qint64 &out, QString &error) {
    // JSON numbers are doubles: beyond 2^53 an integer is no longer exact.
    constexpr double largestExact = 9007199254740992.0;
    const QJsonValue value = object.value(key);
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > largestExact) {
        error = quoted(key) + (value.isUndefined() ? QStringLiteral(" is missing")
                                                   : QStringLiteral(" must be an integer"));
        return false;
    }
    out = qint64(number);
    return true;
}

} // namespace

QJsonObject toJson(const Tab &tab) {
    return {
        {QStringLiteral("browser"), tab.browser.rawValue()},
        {QStringLiteral("windowIndex"), tab.windowIndex},
        {QStringLiteral("tabIndex"), tab.tabIndex},
        {QStringLiteral("title"), tab.title},
        {QStringLiteral("url"), tab.url},
        {QStringLiteral("accountHint"), optionalText(tab.accountHint)},
        {QStringLiteral("windowID"), optionalText(tab.windowID)},
        {QStringLiteral("tabID"), optionalText(tab.tabID)},
    };
}

std::optional<Tab> fromJson(const QJsonValue &value, QString &error) {
    if (!value.isObject()) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    QString rawBrowser;
    if (!readText(object, QStringLiteral("browser"), rawBrowser, error))
        return std::nullopt;
    const std::optional<BrowserKind> browser = BrowserKind::fromRawValue(rawBrowser);
    if (!browser) {
        error = QStringLiteral("unknown browser ") + quoted(rawBrowser);
        return std::nullopt;
    }
    Tab tab;
    tab.browser = *browser;
    if (readIndex(object, QStringLiteral("windowIndex"), tab.windowIndex, error) &&
        readIndex(object, QStringLiteral("tabIndex"), tab.tabIndex, error) &&
        readText(object, QStringLiteral("title"), tab.title, error) &&
        readText(object, QStringLiteral("url"), tab.url, error) &&
        readOptionalText(object, QStringLiteral("accountHint"), tab.accountHint, error) &&
        readOptionalText(object, QStringLiteral("windowID"), tab.windowID, error) &&
        readOptionalText(object, QStringLiteral("tabID"), tab.tabID, error))
        return tab;
    return std::nullopt;
}

std::optional<QList<Tab>> readFile(const QString &path, QString &error) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + quoted(path) + QStringLiteral(": ") +
                (QFileInfo(path).isDir() ? QStringLiteral("is a folder") : file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = quoted(path) + QStringLiteral(" is not valid JSON: ") + parseError.errorString() +
                QStringLiteral(" at offset %1").arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isArray()) {
        error = quoted(path) + QStringLiteral(" must hold a JSON array of tabs");
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    QList<Tab> tabs;
    tabs.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString tabError;
        std::optional<Tab> tab = fromJson(array.at(i), tabError);
        if (!tab) {
            error = quoted(path) + QStringLiteral(", tab %1: ").arg(i + 1) + tabError;
            return std::nullopt;
        }
        tabs.append(std::move(*tab));
    }
    return tabs;
}

} // namespace pelorin::cli::TabJson
