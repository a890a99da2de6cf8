#include "script/ScriptObjectModel.h"

#include "script/ScriptCoercion.h"
#include "script/ScriptError.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptableApplication.h"

namespace pelorin::syntax {

namespace {

using Type = ScriptValue::Type;
using ReferenceKind = ScriptObjectReference::Kind;

// AppleScript positions: 1 is the first element, -1 the last; 0 is never valid. Compared
// without negating the index, which for the smallest integer has no positive counterpart.
std::optional<std::size_t> position(qint64 index, std::size_t count)
{
    const auto size = static_cast<qint64>(count);
    if (index > 0 && index <= size)
        return static_cast<std::size_t>(index - 1);
    if (index < 0 && index >= -size)
        return static_cast<std::size_t>(size + index);
    return std::nullopt;
}

ScriptError cantGet(const QString &what)
{
    return ScriptError::cantGet(what);
}

ScriptError invalidIndex(const ScriptableApplication &application, const QString &what)
{
    return ScriptError::fromApplication(ScriptErrorNumber::invalidIndex, application.name(),
                                        QStringLiteral("Can’t get ") + what +
                                            QStringLiteral(". Invalid index."));
}

ScriptError cantSet(const QString &what, const ScriptValue &value)
{
    return ScriptError::withMessage(ScriptErrorNumber::cantSet, QStringLiteral("Can’t set ") +
                                                                    what + QStringLiteral(" to ") +
                                                                    value.display() + u'.');
}

const ScriptObjectReference *asObject(const ScriptValue &value, ReferenceKind kind)
{
    if (value.type() != Type::reference || value.asReference().kind != kind)
        return nullptr;
    return &value.asReference();
}

const ScriptObjectReference &requireWindow(const ScriptValue &value, const QString &what)
{
    if (const ScriptObjectReference *window = asObject(value, ReferenceKind::window))
        return *window;
    throw cantGet(what + QStringLiteral(" of ") + value.display());
}

ScriptValue windowReference(const std::shared_ptr<ScriptableApplication> &application,
                            ScriptElementKey window)
{
    return ScriptValue::reference({ReferenceKind::window, application, window, 0});
}

ScriptValue tabReference(const ScriptObjectReference &window, ScriptElementKey tab)
{
    return ScriptValue::reference({ReferenceKind::tab, window.application, window.window, tab});
}

ScriptValue everyTab(const ScriptValue &owner, int depth = 0)
{
    if (owner.type() == Type::list) {
        ScriptValue::checkDepth(depth);
        ScriptList perWindow;
        for (const ScriptValue &item : owner.items())
            perWindow.push_back(everyTab(item, depth + 1));
        return ScriptValue::list(std::move(perWindow));
    }
    const ScriptObjectReference &window = requireWindow(owner, QStringLiteral("every tab"));
    ScriptList tabs;
    for (const ScriptElementKey tab : window.application->tabs(window.window))
        tabs.push_back(tabReference(window, tab));
    return ScriptValue::list(std::move(tabs));
}

qint64 oneBased(qsizetype index)
{
    return static_cast<qint64>(index) + 1;
}

ScriptValue windowProperty(const ScriptObjectReference &window, Property property)
{
    ScriptableApplication &application = *window.application;
    switch (property) {
    case Property::id:
        return application.windowID(window.window);
    case Property::index: {
        const qsizetype found = application.windows().indexOf(window.window);
        if (found < 0)
            throw cantGet(QStringLiteral("index of window"));
        return ScriptValue::integer(oneBased(found));
    }
    case Property::activeTabIndex:
        return ScriptValue::integer(application.activeTabIndex(window.window));
    case Property::currentTab: {
        const QList<ScriptElementKey> tabs = application.tabs(window.window);
        const auto found = position(application.activeTabIndex(window.window),
                                    static_cast<std::size_t>(tabs.size()));
        if (!found)
            throw cantGet(QStringLiteral("current tab of window"));
        return tabReference(window, tabs[static_cast<qsizetype>(*found)]);
    }
    case Property::title:
    case Property::url:
    case Property::name:
    case Property::audible:
    case Property::muted:
    case Property::pinned:
    case Property::lastAccessed:
        break;
    }
    throw cantGet(propertyName(property) + QStringLiteral(" of window"));
}

ScriptValue tabProperty(ScriptableApplication &application, ScriptElementKey window,
                        ScriptElementKey tab, Property property)
{
    switch (property) {
    case Property::id:
        return application.tabID(tab);
    case Property::title:
        return ScriptValue::text(application.tabTitle(tab));
    case Property::url:
        return ScriptValue::text(application.tabURL(tab));
    case Property::name:
        return ScriptValue::text(application.tabName(tab));
    case Property::index: {
        const qsizetype found = application.tabs(window).indexOf(tab);
        if (found < 0)
            throw cantGet(QStringLiteral("index of tab"));
        return ScriptValue::integer(oneBased(found));
    }
    case Property::audible:
        return ScriptValue::boolean(application.tabAudible(tab));
    case Property::muted:
        return ScriptValue::boolean(application.tabMuted(tab));
    case Property::pinned:
        return ScriptValue::boolean(application.tabPinned(tab));
    case Property::lastAccessed:
        return application.tabLastAccessed(tab);
    case Property::activeTabIndex:
    case Property::currentTab:
        break;
    }
    throw cantGet(propertyName(property) + QStringLiteral(" of tab"));
}

// The `every tab of X` node under `P of …` or `count of …`, which has a shorter path.
const Every *everyTabOf(const Expression *expression)
{
    const auto *every = dynamic_cast<const Every *>(expression);
    return every && every->elementClass == ElementClass::tab && every->container ? every : nullptr;
}

ScriptValue propertyOf(const ScriptValue &owner, Property property, int depth = 0)
{
    if (owner.type() == Type::list) {
        ScriptValue::checkDepth(depth);
        ScriptList values;
        values.reserve(owner.items().size());
        for (const ScriptValue &item : owner.items())
            values.push_back(propertyOf(item, property, depth + 1));
        return ScriptValue::list(std::move(values));
    }
    if (const ScriptObjectReference *window = asObject(owner, ReferenceKind::window))
        return windowProperty(*window, property);
    if (const ScriptObjectReference *tab = asObject(owner, ReferenceKind::tab))
        return tabProperty(*tab->application, tab->window, tab->tab, property);
    throw cantGet(propertyName(property) + QStringLiteral(" of ") + owner.display());
}

// The 1-based tab position a `set` names, checked against the window's tabs.
qint64 checkedTabIndex(const ScriptObjectReference &window, qint64 index, const QString &what)
{
    const QList<ScriptElementKey> tabs = window.application->tabs(window.window);
    if (index < 1 || index > tabs.size())
        throw ScriptError::fromApplication(
            ScriptErrorNumber::invalidIndex, window.application->name(),
            QStringLiteral("Can’t set ") + what + QStringLiteral(" to ") + QString::number(index) +
                QStringLiteral(". Invalid index."));
    return index;
}

void setWindowProperty(const ScriptObjectReference &window, Property property,
                       const ScriptValue &value)
{
    ScriptableApplication &application = *window.application;
    const QString what = propertyName(property) + QStringLiteral(" of window");
    switch (property) {
    case Property::index: {
        const qint64 index = ScriptCoercion::toInteger(value);
        if (index < 1 || index > application.windows().size())
            throw ScriptError::fromApplication(ScriptErrorNumber::invalidIndex, application.name(),
                                               QStringLiteral("Can’t set ") + what +
                                                   QStringLiteral(" to ") + QString::number(index) +
                                                   QStringLiteral(". Invalid index."));
        application.setWindowIndex(window.window, index);
        return;
    }
    case Property::activeTabIndex:
        application.setActiveTabIndex(
            window.window, checkedTabIndex(window, ScriptCoercion::toInteger(value), what));
        return;
    case Property::currentTab: {
        const ScriptObjectReference *tab = asObject(value, ReferenceKind::tab);
        if (!tab || tab->application != window.application || tab->window != window.window)
            throw cantSet(what, value);
        const qsizetype found = application.tabs(window.window).indexOf(tab->tab);
        if (found < 0)
            throw cantSet(what, value);
        application.setActiveTabIndex(window.window, oneBased(found));
        return;
    }
    case Property::id:
    case Property::title:
    case Property::url:
    case Property::name:
    case Property::audible:
    case Property::muted:
    case Property::pinned:
    case Property::lastAccessed:
        break;
    }
    throw cantSet(what, value);
}

} // namespace

QString propertyName(Property property)
{
    switch (property) {
    case Property::id:
        return QStringLiteral("id");
    case Property::title:
        return QStringLiteral("title");
    case Property::url:
        return QStringLiteral("URL");
    case Property::name:
        return QStringLiteral("name");
    case Property::index:
        return QStringLiteral("index");
    case Property::activeTabIndex:
        return QStringLiteral("active tab index");
    case Property::currentTab:
        return QStringLiteral("current tab");
    case Property::audible:
        return QStringLiteral("audible");
    case Property::muted:
        return QStringLiteral("muted");
    case Property::pinned:
        return QStringLiteral("pinned");
    case Property::lastAccessed:
        return QStringLiteral("last accessed");
    }
    return {};
}

QString elementClassName(ElementClass elementClass)
{
    switch (elementClass) {
    case ElementClass::window:
        return QStringLiteral("window");
    case ElementClass::tab:
        return QStringLiteral("tab");
    case ElementClass::item:
        return QStringLiteral("item");
    }
    return {};
}

ScriptValue Element::evaluate(ExecutionContext &context) const
{
    const qint64 wanted = ScriptCoercion::toInteger(index->evaluate(context));
    const QString what = elementClassName(elementClass) + u' ' + QString::number(wanted);
    if (elementClass == ElementClass::window) {
        if (container)
            throw cantGet(what + QStringLiteral(" of ") + container->evaluate(context).display());
        const std::shared_ptr<ScriptableApplication> &application = context.application(what);
        const QList<ScriptElementKey> windows = application->windows();
        const auto found = position(wanted, static_cast<std::size_t>(windows.size()));
        if (!found)
            throw invalidIndex(*application, what);
        return windowReference(application, windows[static_cast<qsizetype>(*found)]);
    }
    if (!container)
        throw cantGet(what);
    const ScriptValue owner = container->evaluate(context);
    if (elementClass == ElementClass::tab) {
        const ScriptObjectReference &window = requireWindow(owner, what);
        const QList<ScriptElementKey> tabs = window.application->tabs(window.window);
        const auto found = position(wanted, static_cast<std::size_t>(tabs.size()));
        if (!found)
            throw invalidIndex(*window.application, what);
        return tabReference(window, tabs[static_cast<qsizetype>(*found)]);
    }
    if (owner.type() == Type::list) {
        if (const auto found = position(wanted, owner.items().size()))
            return owner.items()[*found];
    }
    throw cantGet(what + QStringLiteral(" of ") + owner.display());
}

ScriptValue Every::evaluate(ExecutionContext &context) const
{
    switch (elementClass) {
    case ElementClass::window: {
        const QString what = QStringLiteral("every window");
        if (container)
            throw cantGet(what + QStringLiteral(" of ") + container->evaluate(context).display());
        const std::shared_ptr<ScriptableApplication> &application = context.application(what);
        ScriptList windows;
        for (const ScriptElementKey window : application->windows())
            windows.push_back(windowReference(application, window));
        return ScriptValue::list(std::move(windows));
    }
    case ElementClass::tab:
        if (!container)
            throw cantGet(QStringLiteral("every tab"));
        return everyTab(container->evaluate(context));
    case ElementClass::item:
        break;
    }
    if (!container)
        throw cantGet(QStringLiteral("every item"));
    const ScriptValue owner = container->evaluate(context);
    if (owner.type() != Type::list)
        throw cantGet(QStringLiteral("every item of ") + owner.display());
    context.charge(owner.items().size());
    return ScriptValue::list(owner.items());
}

ScriptValue PropertyOf::evaluate(ExecutionContext &context) const
{
    if (!container)
        throw cantGet(propertyName(property));
    // `title of every tab of win` asks the application once per tab, as one Apple event would,
    // without making a reference for each tab first.
    if (const Every *every = everyTabOf(container.get())) {
        const ScriptValue owner = every->container->evaluate(context);
        if (const ScriptObjectReference *window = asObject(owner, ReferenceKind::window)) {
            ScriptableApplication &application = *window->application;
            ScriptList values;
            const QList<ScriptElementKey> tabs = application.tabs(window->window);
            values.reserve(static_cast<std::size_t>(tabs.size()));
            for (const ScriptElementKey tab : tabs)
                values.push_back(tabProperty(application, window->window, tab, property));
            return ScriptValue::list(std::move(values));
        }
        ScriptValue values = propertyOf(everyTab(owner), property);
        context.charge(values.weight());
        return values;
    }
    ScriptValue values = propertyOf(container->evaluate(context), property);
    context.charge(values.weight());
    return values;
}

ScriptValue Count::evaluate(ExecutionContext &context) const
{
    if (const Every *every = everyTabOf(operand.get())) {
        const ScriptValue owner = every->container->evaluate(context);
        if (const ScriptObjectReference *window = asObject(owner, ReferenceKind::window))
            return ScriptValue::integer(window->application->tabs(window->window).size());
        return ScriptValue::integer(static_cast<qint64>(everyTab(owner).items().size()));
    }
    const ScriptValue value = operand->evaluate(context);
    if (value.type() == Type::list)
        return ScriptValue::integer(static_cast<qint64>(value.items().size()));
    if (value.type() == Type::text)
        return ScriptValue::integer(value.asText().size());
    throw cantGet(QStringLiteral("count of ") + value.display());
}

Flow SetTarget::execute(ExecutionContext &context) const
{
    if (endOf) {
        const ScriptValue list = endOf->evaluate(context);
        ScriptValue item = value->evaluate(context);
        if (list.type() != Type::list)
            throw cantSet(QStringLiteral("end of ") + list.display(), item);
        // A list is appended as one item, never spliced in.
        context.charge(item.weight());
        list.items().push_back(item.detached());
        context.result = std::move(item);
        return Flow::next;
    }
    if (const auto *element = dynamic_cast<const Element *>(target.get())) {
        const qint64 wanted = ScriptCoercion::toInteger(element->index->evaluate(context));
        const ScriptValue list = element->container->evaluate(context);
        ScriptValue item = value->evaluate(context);
        const QString what = QStringLiteral("item ") + QString::number(wanted) +
                             QStringLiteral(" of ") + list.display();
        if (list.type() != Type::list)
            throw cantSet(what, item);
        const auto found = position(wanted, list.items().size());
        if (!found)
            throw cantGet(what);
        context.charge(item.weight());
        list.items()[*found] = item.detached();
        context.result = std::move(item);
        return Flow::next;
    }
    const auto &property = static_cast<const PropertyOf &>(*target);
    const ScriptValue owner = property.container->evaluate(context);
    ScriptValue assigned = value->evaluate(context);
    if (const ScriptObjectReference *window = asObject(owner, ReferenceKind::window))
        setWindowProperty(*window, property.property, assigned);
    else
        throw cantSet(propertyName(property.property) + QStringLiteral(" of ") + owner.display(),
                      assigned);
    context.result = std::move(assigned);
    return Flow::next;
}

} // namespace pelorin::syntax
