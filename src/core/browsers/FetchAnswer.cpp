#include "core/browsers/FetchAnswer.h"

#include "core/browsers/AppleScriptValue.h"

namespace pelorin {

namespace {

qint64 countOf(const ScriptDescriptorPointer &descriptor)
{
    return descriptor ? descriptor->numberOfItems() : 0;
}

ScriptDescriptorPointer itemOf(const ScriptDescriptorPointer &descriptor, qint64 index)
{
    return descriptor ? descriptor->descriptorAtIndex(index) : nullptr;
}

QString textOf(const ScriptDescriptorPointer &descriptor)
{
    return descriptor ? descriptor->stringValue().value_or(QString()) : QString();
}

// One per tab, or nothing: a list that does not match the tabs says nothing of any of them.
ScriptDescriptorPointer perTab(const ScriptDescriptorPointer &states, qint64 index, qint64 tabs)
{
    ScriptDescriptorPointer list = itemOf(states, index);
    return countOf(list) == tabs ? list : nullptr;
}

bool isTrue(const ScriptDescriptorPointer &descriptor)
{
    return descriptor && descriptor->booleanValue().value_or(false);
}

// A time the browser reports, if it is one: a number of milliseconds since the epoch, not
// negative and no larger than a double holds exactly; a fraction of a millisecond is dropped.
std::optional<qint64> timeOf(const ScriptDescriptorPointer &descriptor)
{
    const std::optional<double> value = descriptor ? descriptor->numberValue() : std::nullopt;
    if (!value || !(*value >= 0 && *value <= 9007199254740992.0)) // 2^53; NaN fails too
        return std::nullopt;
    return static_cast<qint64>(*value);
}

} // namespace

qint64 FetchAnswer::windowCount(const ScriptDescriptorPointer &answer)
{
    return std::max<qint64>(0, countOf(answer));
}

QList<FetchedTabRow> FetchAnswer::rows(const ScriptDescriptorPointer &answer, bool withTabIDs)
{
    QList<FetchedTabRow> rows;
    const qint64 windows = windowCount(answer);
    for (qint64 w = 1; w <= windows; ++w) {
        const ScriptDescriptorPointer window = itemOf(answer, w);
        const qint64 fields = countOf(window);
        if (!window || fields < 2)
            continue;
        const ScriptDescriptorPointer titles = itemOf(window, 1);
        const ScriptDescriptorPointer urls = itemOf(window, 2);
        if (!titles || !urls)
            continue;
        const qint64 tabs = std::min(countOf(titles), countOf(urls));
        if (tabs < 1)
            continue;
        const std::optional<QString> windowID =
            fields >= 3 ? AppleScriptValue::idString(itemOf(window, 3)) : std::nullopt;
        ScriptDescriptorPointer tabIDs;
        if (withTabIDs && fields >= 4) {
            tabIDs = itemOf(window, 4);
            if (countOf(tabIDs) != tabs)
                tabIDs = nullptr;
        }
        const ScriptDescriptorPointer states = fields >= 5 ? itemOf(window, 5) : nullptr;
        const ScriptDescriptorPointer active = itemOf(states, 1);
        // 0, which no tab has, when there is none.
        const qint64 activeIndex = active && active->kind() == ScriptDescriptor::Kind::integer
                                       ? static_cast<qint64>(active->numberValue().value_or(0))
                                       : 0;
        const ScriptDescriptorPointer audible = perTab(states, 2, tabs);
        const ScriptDescriptorPointer muted = perTab(states, 3, tabs);
        const ScriptDescriptorPointer pinned = perTab(states, 4, tabs);
        const ScriptDescriptorPointer lastAccessed = perTab(states, 5, tabs);
        for (qint64 t = 1; t <= tabs; ++t) {
            FetchedTabRow row{w,
                              t,
                              textOf(itemOf(titles, t)),
                              textOf(itemOf(urls, t)),
                              windowID,
                              tabIDs ? AppleScriptValue::idString(itemOf(tabIDs, t)) : std::nullopt,
                              {}};
            row.state.active = activeIndex == t;
            row.state.audible = audible && isTrue(audible->descriptorAtIndex(t));
            row.state.muted = muted && isTrue(muted->descriptorAtIndex(t));
            row.state.pinned = pinned && isTrue(pinned->descriptorAtIndex(t));
            if (lastAccessed)
                row.state.lastAccessed = timeOf(lastAccessed->descriptorAtIndex(t));
            rows.append(std::move(row));
        }
    }
    return rows;
}

} // namespace pelorin
