#include "cli/TabJson.h"

#include "core/ParallelSlices.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <simdjson.h>
#include <string>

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

// A tab's members, found in one walk over its keys rather than one search per member. The
// first of repeated keys counts, as a search would find it.
struct Members {
    enum Key {
        browser,
        windowIndex,
        tabIndex,
        title,
        url,
        accountHint,
        windowID,
        tabID,
        active,
        audible,
        muted,
        pinned,
        lastAccessed,
        count
    };
    static constexpr std::array<std::string_view, count> names{
        "browser", "windowIndex", "tabIndex", "title", "url",    "accountHint", "windowID",
        "tabID",   "active",      "audible",  "muted", "pinned", "lastAccessed"};

    std::array<element, count> values;
    std::array<bool, count> present{};

    explicit Members(const object &tab)
    {
        for (const auto field : tab) {
            const auto found = std::find(names.begin(), names.end(), field.key);
            const auto key = std::size_t(found - names.begin());
            if (found != names.end() && !present[key]) {
                values[key] = field.value;
                present[key] = true;
            }
        }
    }

    static QString quotedName(Key key)
    {
        return quoted(QLatin1String(names[key].data(), qsizetype(names[key].size())));
    }

    bool text(Key key, std::string_view &out, QString &error) const
    {
        if (!present[key]) {
            error = quotedName(key) + QStringLiteral(" is missing");
            return false;
        }
        if (values[key].get_string().get(out) != simdjson::SUCCESS) {
            error = quotedName(key) + QStringLiteral(" must be a string");
            return false;
        }
        return true;
    }

    bool optionalText(Key key, std::optional<std::string_view> &out, QString &error) const
    {
        if (!present[key] || values[key].is_null())
            return true;
        std::string_view text;
        if (values[key].get_string().get(text) != simdjson::SUCCESS) {
            error = quotedName(key) + QStringLiteral(" must be a string or null");
            return false;
        }
        out = text;
        return true;
    }

    // The state members may be left out or null: a browser that says nothing of them.
    bool optionalFlag(Key key, bool &out, QString &error) const
    {
        if (!present[key] || values[key].is_null())
            return true;
        if (values[key].get_bool().get(out) != simdjson::SUCCESS) {
            error = quotedName(key) + QStringLiteral(" must be true, false or null");
            return false;
        }
        return true;
    }

    bool optionalInteger(Key key, std::optional<qint64> &out, QString &error) const
    {
        if (!present[key] || values[key].is_null())
            return true;
        qint64 number = 0;
        if (!index(key, number, error)) {
            error += QStringLiteral(" or null");
            return false;
        }
        out = number;
        return true;
    }

    bool index(Key key, qint64 &out, QString &error) const
    {
        if (!present[key]) {
            error = quotedName(key) + QStringLiteral(" is missing");
            return false;
        }
        const element &value = values[key];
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
        error = quotedName(key) + QStringLiteral(" must be an integer");
        return false;
    }
};

std::optional<BrowserKind> browserOf(std::string_view rawValue)
{
    // Every tab names its browser: compared as the file has it, in UTF-8.
    static const std::array<std::string, BrowserKind::count> rawValues = [] {
        std::array<std::string, BrowserKind::count> values;
        for (BrowserKind kind : BrowserKind::allCases())
            values[std::size_t(kind)] = kind.rawValue().toStdString();
        return values;
    }();
    for (BrowserKind kind : BrowserKind::allCases()) {
        if (rawValues[std::size_t(kind)] == rawValue)
            return kind;
    }
    return std::nullopt;
}

// A tab checked, its texts still in the document.
struct ParsedTab {
    BrowserKind browser = BrowserKind::chrome;
    qint64 windowIndex = 0;
    qint64 tabIndex = 0;
    std::string_view title;
    std::string_view url;
    std::optional<std::string_view> accountHint;
    std::optional<std::string_view> windowID;
    std::optional<std::string_view> tabID;
    TabState state;
};

std::optional<ParsedTab> parseTab(const element &value, QString &error)
{
    object tab;
    if (value.get_object().get(tab) != simdjson::SUCCESS) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const Members members(tab);
    std::string_view rawBrowser;
    if (!members.text(Members::browser, rawBrowser, error))
        return std::nullopt;
    const std::optional<BrowserKind> browser = browserOf(rawBrowser);
    if (!browser) {
        error = QStringLiteral("unknown browser ") +
                quoted(QString::fromUtf8(rawBrowser.data(), qsizetype(rawBrowser.size())));
        return std::nullopt;
    }
    ParsedTab result;
    result.browser = *browser;
    if (members.index(Members::windowIndex, result.windowIndex, error) &&
        members.index(Members::tabIndex, result.tabIndex, error) &&
        members.text(Members::title, result.title, error) &&
        members.text(Members::url, result.url, error) &&
        members.optionalText(Members::accountHint, result.accountHint, error) &&
        members.optionalText(Members::windowID, result.windowID, error) &&
        members.optionalText(Members::tabID, result.tabID, error) &&
        members.optionalFlag(Members::active, result.state.active, error) &&
        members.optionalFlag(Members::audible, result.state.audible, error) &&
        members.optionalFlag(Members::muted, result.state.muted, error) &&
        members.optionalFlag(Members::pinned, result.state.pinned, error) &&
        members.optionalInteger(Members::lastAccessed, result.state.lastAccessed, error))
        return result;
    return std::nullopt;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Tab makeTab(const ParsedTab &parsed)
{
    const auto optional = [](const std::optional<std::string_view> &text) {
        return text ? std::optional<QString>(fromUtf8(*text)) : std::nullopt;
    };
    Tab tab;
    tab.browser = parsed.browser;
    tab.windowIndex = parsed.windowIndex;
    tab.tabIndex = parsed.tabIndex;
    tab.title = fromUtf8(parsed.title);
    tab.url = fromUtf8(parsed.url);
    tab.accountHint = optional(parsed.accountHint);
    tab.windowID = optional(parsed.windowID);
    tab.tabID = optional(parsed.tabID);
    tab.state = parsed.state;
    return tab;
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

} // namespace

QJsonObject toJson(const Tab &tab)
{
    QJsonObject object{
        {QStringLiteral("browser"), tab.browser.rawValue()},
        {QStringLiteral("windowIndex"), tab.windowIndex},
        {QStringLiteral("tabIndex"), tab.tabIndex},
        {QStringLiteral("title"), tab.title},
        {QStringLiteral("url"), tab.url},
        {QStringLiteral("accountHint"), optionalText(tab.accountHint)},
        {QStringLiteral("windowID"), optionalText(tab.windowID)},
        {QStringLiteral("tabID"), optionalText(tab.tabID)},
        {QStringLiteral("active"), tab.state.active},
        {QStringLiteral("audible"), tab.state.audible},
        {QStringLiteral("muted"), tab.state.muted},
        {QStringLiteral("pinned"), tab.state.pinned},
    };
    if (tab.state.lastAccessed)
        object.insert(QStringLiteral("lastAccessed"), *tab.state.lastAccessed);
    return object;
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
    // parallel, straight into their places; the first bad tab in file order is reported.
    std::vector<element> values;
    values.reserve(array.size()); // a count the document keeps; its iterator only steps
    values.assign(array.begin(), array.end());
    QList<Tab> tabs(qsizetype(values.size()));
    Tab *const places = tabs.data();
    constexpr std::size_t tabsPerSlice = 512;
    std::vector<QString> errors(slicesOf(values.size(), tabsPerSlice));
    inParallelSlices(
        values.size(), errors.size(), [&](std::size_t slice, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                std::optional<ParsedTab> tab = parseTab(values[i], errors[slice]);
                if (!tab) {
                    errors[slice] = QStringLiteral(", tab %1: ").arg(i + 1) + errors[slice];
                    return;
                }
                places[i] = makeTab(*tab);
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
