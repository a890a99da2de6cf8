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
        for (qint64 t = 1; t <= tabs; ++t) {
            rows.append({w, t, textOf(itemOf(titles, t)), textOf(itemOf(urls, t)), windowID,
                         tabIDs ? AppleScriptValue::idString(itemOf(tabIDs, t)) : std::nullopt});
        }
    }
    return rows;
}

} // namespace pelorin
