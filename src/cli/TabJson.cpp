#include "cli/TabJson.h"

#include "core/ParallelSlices.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <simdjson.h>

namespace pelorin::cli::TabJson {

namespace {

// simdjson rather than QJsonDocument: a tab list of thousands of entries is read on every
// `rank`, and Qt's parser alone takes longer than fzf needs for the whole search.
using simdjson::dom::element;
using simdjson::dom::object;

QString quoted(const QString &text)
{
    return QStringLiteral("\u201c") + text + QStringLiteral("\u201d");
}

QString quoted(const char *key)
{
    return quoted(QLatin1String(key));
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool readText(const object &tab, const char *key, QString &out, QString &error)
{
    element value;
    if (tab[key].get(value) != simdjson::SUCCESS) {
        error = quoted(key) + QStringLiteral(" is missing");
        return false;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        error = quoted(key) + QStringLiteral(" must be a string");
        return false;
    }
    out = fromUtf8(text);
    return true;
}

bool readOptionalText(const object &tab, const char *key, std::optional<QString> &out,
                      QString &error)
{
    element value;
    if (tab[key].get(value) != simdjson::SUCCESS || value.is_null())
        return true;
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        error = quoted(key) + QStringLiteral(" must be a string or null");
        return false;
    }
    out = fromUtf8(text);
    return true;
}

bool readIndex(const object &tab, const char *key, qint64 &out, QString &error)
{
    element value;
    if (tab[key].get(value) != simdjson::SUCCESS) {
        error = quoted(key) + QStringLiteral(" is missing");
        return false;
    }
    if (int64_t integer = 0; value.get_int64().get(integer) == simdjson::SUCCESS) {
        out = integer;
        return true;
    }
    // 3.0 is an integer too; beyond 2^53 a double no longer holds one exactly.
    constexpr double largestExact = 9007199254740992.0;
    double number = 0;
    if (value.get_double().get(number) == simdjson::SUCCESS && std::trunc(number) == number &&
        std::abs(number) <= largestExact) {
        out = qint64(number);
        return true;
    }
    error = quoted(key) + QStringLiteral(" must be an integer");
    return false;
}

std::optional<Tab> readTab(const element &value, QString &error)
{
    object tab;
    if (value.get_object().get(tab) != simdjson::SUCCESS) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    QString rawBrowser;
    if (!readText(tab, "browser", rawBrowser, error))
        return std::nullopt;
    const std::optional<BrowserKind> browser = BrowserKind::fromRawValue(rawBrowser);
    if (!browser) {
        error = QStringLiteral("unknown browser ") + quoted(rawBrowser);
        return std::nullopt;
    }
    Tab result;
    result.browser = *browser;
    if (readIndex(tab, "windowIndex", result.windowIndex, error) &&
        readIndex(tab, "tabIndex", result.tabIndex, error) &&
        readText(tab, "title", result.title, error) && readText(tab, "url", result.url, error) &&
        readOptionalText(tab, "accountHint", result.accountHint, error) &&
        readOptionalText(tab, "windowID", result.windowID, error) &&
        readOptionalText(tab, "tabID", result.tabID, error))
        return result;
    return std::nullopt;
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

} // namespace

QJsonObject toJson(const Tab &tab)
{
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

std::optional<QList<Tab>> readFile(const QString &path, QString &error)
{
    // Opened with QFile for its error text; read straight into simdjson's padded buffer.
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        error = QStringLiteral("cannot read ") + quoted(path) + QStringLiteral(": is a folder");
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + quoted(path) + QStringLiteral(": ") +
                file.errorString();
        return std::nullopt;
    }
    simdjson::padded_string json(std::size_t(std::max<qint64>(file.size(), 0)));
    const qint64 read = file.read(json.data(), qint64(json.size()));
    if (read != qint64(json.size())) {
        error = QStringLiteral("cannot read ") + quoted(path) + QStringLiteral(": ") +
                file.errorString();
        return std::nullopt;
    }
    simdjson::dom::parser parser;
    element document;
    if (const auto failure = parser.parse(json).get(document); failure != simdjson::SUCCESS) {
        error = quoted(path) + QStringLiteral(" is not valid JSON: ") +
                QString::fromUtf8(simdjson::error_message(failure));
        return std::nullopt;
    }
    simdjson::dom::array array;
    if (document.get_array().get(array) != simdjson::SUCCESS) {
        error = quoted(path) + QStringLiteral(" must hold a JSON array of tabs");
        return std::nullopt;
    }
    // Making thousands of tabs' strings is most of the reading: the tabs are made in slices, in
    // parallel, straight into their places, and the first bad tab in file order is reported.
    const std::vector<element> values(array.begin(), array.end());
    QList<Tab> tabs(qsizetype(values.size()));
    Tab *const places = tabs.data();
    constexpr std::size_t tabsPerSlice = 512;
    std::vector<QString> errors(slicesOf(values.size(), tabsPerSlice));
    inParallelSlices(values.size(), errors.size(),
                     [&](std::size_t slice, std::size_t begin, std::size_t end) {
                         QString &sliceError = errors[slice];
                         for (std::size_t i = begin; i < end; ++i) {
                             std::optional<Tab> tab = readTab(values[i], sliceError);
                             if (!tab) {
                                 sliceError = QStringLiteral(", tab %1: ").arg(i + 1) + sliceError;
                                 return;
                             }
                             places[i] = std::move(*tab);
                         }
                     });
    for (const QString &sliceError : errors) {
        if (!sliceError.isEmpty()) {
            error = quoted(path) + sliceError;
            return std::nullopt;
        }
    }
    return tabs;
}

} // namespace pelorin::cli::TabJson
