#include "core/browsers/Tab.h"

namespace pelorin {

QString Tab::id() const
{
    const QString &raw = browser.rawValue();
    if (windowID && tabID)
        return raw + QStringLiteral("|w") + *windowID + QStringLiteral("|t") + *tabID;
    if (windowID)
        return raw + QStringLiteral("|w") + *windowID + u'|' + QString::number(tabIndex) + u'|' +
               url;
    return raw + u'|' + QString::number(windowIndex) + u'|' + QString::number(tabIndex) + u'|' +
           url;
}

size_t qHash(const Tab &tab, size_t seed) noexcept
{
    // The presence flags keep an absent optional apart from every present value.
    const QString none;
    return qHashMulti(seed, tab.browser, tab.windowIndex, tab.tabIndex, tab.title, tab.url,
                      tab.accountHint.has_value(), tab.accountHint.value_or(none),
                      tab.windowID.has_value(), tab.windowID.value_or(none), tab.tabID.has_value(),
                      tab.tabID.value_or(none));
}

} // namespace pelorin
