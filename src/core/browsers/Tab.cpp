#include "core/browsers/Tab.h"

#include <QStringBuilder>

namespace pelorin {

// Built with QStringBuilder: one allocation, as views key every row by it.
QString Tab::id() const
{
    QString id;
    appendID(id);
    return id;
}

void Tab::appendID(QString &out) const
{
    const QString &raw = browser.rawValue();
    if (windowID && tabID)
        out += raw % QLatin1StringView("|w") % *windowID % QLatin1StringView("|t") % *tabID;
    else if (windowID)
        out += raw % QLatin1StringView("|w") % *windowID % u'|' % QString::number(tabIndex) % u'|' %
               url;
    else
        out += raw % u'|' % QString::number(windowIndex) % u'|' % QString::number(tabIndex) % u'|' %
               url;
}

size_t qHash(const Tab &tab, size_t seed) noexcept
{
    // The presence flags keep an absent optional apart from every present value.
    const QString none;
    return qHashMulti(seed, tab.browser, tab.windowIndex, tab.tabIndex, tab.title, tab.url,
                      tab.accountHint.has_value(), tab.accountHint.value_or(none),
                      tab.windowID.has_value(), tab.windowID.value_or(none), tab.tabID.has_value(),
                      tab.tabID.value_or(none), tab.state.active, tab.state.audible,
                      tab.state.muted, tab.state.pinned, tab.state.lastAccessed.has_value(),
                      tab.state.lastAccessed.value_or(0));
}

} // namespace pelorin
