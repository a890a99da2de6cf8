#include "script/SimulatedBrowser.h"

#include "core/browsers/BrowserKind.h"
#include "script/ScriptError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace pelorin {

namespace {

struct FaultName {
    const char16_t *name;
    SimulatedBrowser::Fault fault;
};
constexpr FaultName faultNames[] = {
    {u"notRunning", SimulatedBrowser::Fault::notRunning},
    {u"notAuthorized", SimulatedBrowser::Fault::notAuthorized},
    {u"timedOut", SimulatedBrowser::Fault::timedOut},
    {u"windowIDsUnreadable", SimulatedBrowser::Fault::windowIDsUnreadable},
    {u"tabIDsUnreadable", SimulatedBrowser::Fault::tabIDsUnreadable},
};

// Reports the first thing wrong with a state, naming where it is.
struct Invalid {
    QString message;
};

void checkKeys(const QJsonObject &object, std::initializer_list<const char *> allowed,
               const QString &where)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char *key : allowed)
            known = known || it.key() == QLatin1String(key);
        if (!known)
            throw Invalid{where + QStringLiteral(": unknown key \"") + it.key() + u'"'};
    }
}

QString optionalText(const QJsonObject &object, const QString &key, const QString &where,
                     const QString &fallback = {})
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    if (!value.isString())
        throw Invalid{where + u'.' + key + QStringLiteral(": expected a string")};
    return value.toString();
}

bool optionalSwitch(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        throw Invalid{where + u'.' + key + QStringLiteral(": expected true or false")};
    return value.toBool();
}

std::optional<qint64> optionalTime(const QJsonObject &object, const QString &key,
                                   const QString &where)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return std::nullopt;
    const double number = value.toDouble(-1);
    if (!value.isDouble() || !(number >= 0 && number < 9e15) || std::trunc(number) != number)
        throw Invalid{where + u'.' + key +
                      QStringLiteral(": expected whole milliseconds since the epoch")};
    return static_cast<qint64>(number);
}

QJsonArray optionalArray(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        throw Invalid{where + u'.' + key + QStringLiteral(": expected an array")};
    return value.toArray();
}

QJsonObject objectAt(const QJsonArray &array, qsizetype index, const QString &where)
{
    if (!array.at(index).isObject())
        throw Invalid{where + QStringLiteral(": expected an object")};
    return array.at(index).toObject();
}

ScriptValue identifier(const QJsonObject &object, const QString &where, bool asReal)
{
    const QJsonValue value = object.value(QStringLiteral("id"));
    if (value.isString())
        return ScriptValue::text(value.toString());
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!asReal && std::trunc(number) == number && std::fabs(number) < 9e15)
            return ScriptValue::integer(static_cast<qint64>(number));
        return ScriptValue::real(number);
    }
    throw Invalid{where + QStringLiteral(".id: expected a number or a string")};
}

QJsonValue toJson(const ScriptValue &id)
{
    switch (id.type()) {
    case ScriptValue::Type::integer:
        return static_cast<double>(id.asInteger());
    case ScriptValue::Type::real:
        return id.asReal();
    default:
        return id.toText().value_or(QString());
    }
}

} // namespace

std::shared_ptr<SimulatedBrowser> SimulatedBrowser::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not valid JSON: ") + parseError.errorString() +
                 QStringLiteral(" at offset ") + QString::number(parseError.offset);
        return nullptr;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the state must be a JSON object");
        return nullptr;
    }
    std::shared_ptr<SimulatedBrowser> browser(new SimulatedBrowser);
    try {
        const QJsonObject root = document.object();
        const QString where = QStringLiteral("state");
        checkKeys(root, {"bundleID", "name", "idsAsReals", "faults", "windows"}, where);
        browser->bundleID_ = optionalText(root, QStringLiteral("bundleID"), where);
        if (browser->bundleID_.isEmpty())
            throw Invalid{QStringLiteral("state.bundleID: required")};
        const std::optional<BrowserKind> kind = BrowserKind::fromBundleID(browser->bundleID_);
        browser->name_ = optionalText(root, QStringLiteral("name"), where,
                                      kind ? kind->displayName() : browser->bundleID_);
        const QJsonValue reals = root.value(QStringLiteral("idsAsReals"));
        if (!reals.isUndefined() && !reals.isBool())
            throw Invalid{QStringLiteral("state.idsAsReals: expected true or false")};
        browser->idsAsReals_ = reals.toBool();

        for (const QJsonValue fault : optionalArray(root, QStringLiteral("faults"), where)) {
            bool known = false;
            for (const FaultName &entry : faultNames) {
                if (fault.isString() && fault.toString() == QStringView(entry.name)) {
                    browser->faults_ |= 1u << static_cast<unsigned>(entry.fault);
                    known = true;
                }
            }
            if (!known)
                throw Invalid{QStringLiteral("state.faults: unknown fault ") +
                              QString::fromUtf8(
                                  QJsonDocument(QJsonArray{fault}).toJson(QJsonDocument::Compact))};
        }

        const QJsonArray windows = optionalArray(root, QStringLiteral("windows"), where);
        for (qsizetype w = 0; w < windows.size(); ++w) {
            const QString windowWhere = QStringLiteral("state.windows[%1]").arg(w);
            const QJsonObject object = objectAt(windows, w, windowWhere);
            checkKeys(object, {"id", "activeTab", "tabs"}, windowWhere);
            Window window{identifier(object, windowWhere, browser->idsAsReals_), 1, {}};
            const QJsonArray tabs = optionalArray(object, QStringLiteral("tabs"), windowWhere);
            for (qsizetype t = 0; t < tabs.size(); ++t) {
                const QString tabWhere = windowWhere + QStringLiteral(".tabs[%1]").arg(t);
                const QJsonObject tabObject = objectAt(tabs, t, tabWhere);
                checkKeys(
                    tabObject,
                    {"id", "title", "url", "name", "audible", "muted", "pinned", "lastAccessed"},
                    tabWhere);
                Tab tab{identifier(tabObject, tabWhere, browser->idsAsReals_),
                        optionalText(tabObject, QStringLiteral("title"), tabWhere),
                        optionalText(tabObject, QStringLiteral("url"), tabWhere),
                        {},
                        optionalSwitch(tabObject, QStringLiteral("audible"), tabWhere),
                        optionalSwitch(tabObject, QStringLiteral("muted"), tabWhere),
                        optionalSwitch(tabObject, QStringLiteral("pinned"), tabWhere),
                        optionalTime(tabObject, QStringLiteral("lastAccessed"), tabWhere)};
                tab.name = optionalText(tabObject, QStringLiteral("name"), tabWhere, tab.title);
                window.tabs.push_back(std::move(tab));
            }
            const QJsonValue active = object.value(QStringLiteral("activeTab"));
            if (!active.isUndefined()) {
                const double index = active.toDouble(-1);
                if (!active.isDouble() || std::trunc(index) != index || index < 1 ||
                    index > static_cast<double>(window.tabs.size()))
                    throw Invalid{windowWhere +
                                  QStringLiteral(".activeTab: expected a tab position")};
                window.activeTab = static_cast<qint64>(index);
            }
            browser->order_.push_back(browser->storage_.size());
            browser->storage_.push_back(std::move(window));
        }
    } catch (const Invalid &invalid) {
        *error = invalid.message;
        return nullptr;
    }
    return browser;
}

QJsonObject SimulatedBrowser::state() const
{
    QJsonArray windows;
    for (const std::size_t index : order_) {
        const Window &window = storage_[index];
        QJsonArray tabs;
        for (const Tab &tab : window.tabs) {
            QJsonObject object{{QStringLiteral("id"), toJson(tab.id)},
                               {QStringLiteral("title"), tab.title},
                               {QStringLiteral("url"), tab.url},
                               {QStringLiteral("name"), tab.name}};
            // Only what is set, as a state is written.
            if (tab.audible)
                object.insert(QStringLiteral("audible"), true);
            if (tab.muted)
                object.insert(QStringLiteral("muted"), true);
            if (tab.pinned)
                object.insert(QStringLiteral("pinned"), true);
            if (tab.lastAccessed)
                object.insert(QStringLiteral("lastAccessed"),
                              static_cast<double>(*tab.lastAccessed));
            tabs.append(object);
        }
        windows.append(
            QJsonObject{{QStringLiteral("id"), toJson(window.id)},
                        {QStringLiteral("activeTab"), static_cast<double>(window.activeTab)},
                        {QStringLiteral("tabs"), tabs}});
    }
    QJsonArray faults;
    for (const FaultName &entry : faultNames) {
        if (has(entry.fault))
            faults.append(QString::fromUtf16(entry.name));
    }
    return {{QStringLiteral("bundleID"), bundleID_},
            {QStringLiteral("name"), name_},
            {QStringLiteral("idsAsReals"), idsAsReals_},
            {QStringLiteral("faults"), faults},
            {QStringLiteral("windows"), windows}};
}

void SimulatedBrowser::checkReachable() const
{
    if (has(Fault::notRunning))
        throw ScriptError::fromApplication(ScriptErrorNumber::applicationNotRunning, name_,
                                           QStringLiteral("Application isn’t running."));
    // As the real browsers say it.
    if (has(Fault::notAuthorized))
        throw ScriptError::browserNotConnected(name_);
    if (has(Fault::timedOut))
        throw ScriptError::browserTimedOut(name_);
}

SimulatedBrowser::Window &SimulatedBrowser::window(ScriptElementKey key)
{
    checkReachable();
    if (key < 1 || key > storage_.size())
        throw ScriptError::fromApplication(ScriptErrorNumber::cantGet, name_,
                                           QStringLiteral("Can’t get window."));
    return storage_[key - 1];
}

const SimulatedBrowser::Tab &SimulatedBrowser::tab(ScriptElementKey key)
{
    const Window &owner = window(key >> 32);
    const ScriptElementKey position = key & 0xffffffffu;
    if (position < 1 || position > owner.tabs.size())
        throw ScriptError::fromApplication(ScriptErrorNumber::cantGet, name_,
                                           QStringLiteral("Can’t get tab."));
    return owner.tabs[position - 1];
}

QList<ScriptElementKey> SimulatedBrowser::windows()
{
    checkReachable();
    QList<ScriptElementKey> keys;
    keys.reserve(static_cast<qsizetype>(order_.size()));
    for (const std::size_t index : order_)
        keys.append(index + 1);
    return keys;
}

ScriptValue SimulatedBrowser::windowID(ScriptElementKey key)
{
    const Window &found = window(key);
    if (has(Fault::windowIDsUnreadable))
        throw ScriptError::fromApplication(ScriptErrorNumber::cantGet, name_,
                                           QStringLiteral("Can’t get id of window."));
    return found.id;
}

qint64 SimulatedBrowser::activeTabIndex(ScriptElementKey key)
{
    return window(key).activeTab;
}

QList<ScriptElementKey> SimulatedBrowser::tabs(ScriptElementKey key)
{
    const Window &found = window(key);
    QList<ScriptElementKey> keys;
    keys.reserve(static_cast<qsizetype>(found.tabs.size()));
    for (std::size_t position = 1; position <= found.tabs.size(); ++position)
        keys.append((key << 32) | position);
    return keys;
}

ScriptValue SimulatedBrowser::tabID(ScriptElementKey key)
{
    const Tab &found = tab(key);
    if (has(Fault::tabIDsUnreadable))
        throw ScriptError::fromApplication(ScriptErrorNumber::cantGet, name_,
                                           QStringLiteral("Can’t get id of tab."));
    return found.id;
}

QString SimulatedBrowser::tabTitle(ScriptElementKey key)
{
    return tab(key).title;
}
QString SimulatedBrowser::tabURL(ScriptElementKey key)
{
    return tab(key).url;
}
QString SimulatedBrowser::tabName(ScriptElementKey key)
{
    return tab(key).name;
}
bool SimulatedBrowser::tabAudible(ScriptElementKey key)
{
    return tab(key).audible;
}
bool SimulatedBrowser::tabMuted(ScriptElementKey key)
{
    return tab(key).muted;
}
bool SimulatedBrowser::tabPinned(ScriptElementKey key)
{
    return tab(key).pinned;
}
ScriptValue SimulatedBrowser::tabLastAccessed(ScriptElementKey key)
{
    const std::optional<qint64> time = tab(key).lastAccessed;
    return time ? ScriptValue::integer(*time) : ScriptValue();
}

void SimulatedBrowser::setWindowIndex(ScriptElementKey key, qint64 index)
{
    window(key);
    const auto size = static_cast<qint64>(order_.size());
    const auto storageIndex = static_cast<std::size_t>(key - 1);
    std::erase(order_, storageIndex);
    const qint64 clamped = std::clamp<qint64>(index, 1, size);
    order_.insert(order_.begin() + (clamped - 1), storageIndex);
}

void SimulatedBrowser::setActiveTabIndex(ScriptElementKey key, qint64 index)
{
    Window &found = window(key);
    if (index < 1 || index > static_cast<qint64>(found.tabs.size()))
        throw ScriptError::fromApplication(ScriptErrorNumber::invalidIndex, name_,
                                           QStringLiteral("Invalid index."));
    found.activeTab = index;
}

void SimulatedBrowser::activate()
{
    checkReachable();
    ++activations_;
}

} // namespace pelorin
