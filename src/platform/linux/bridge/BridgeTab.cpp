#include "platform/linux/bridge/BridgeTab.h"

#include "platform/linux/bridge/BridgeFrame.h"

namespace pelorin {

std::optional<BridgeTab> BridgeTab::fromListing(const QJsonObject &tab)
{
    const std::optional<qint64> id = BridgeFrame::wholeNumber(tab.value(QLatin1StringView("id")));
    if (!id)
        return std::nullopt;
    BridgeTab listed;
    listed.id = *id;
    listed.title = tab.value(QLatin1StringView("title")).toString();
    listed.url = tab.value(QLatin1StringView("url")).toString();
    // A flag is set only by the JSON true; anything else reads as false.
    listed.truncated = tab.value(QLatin1StringView("truncated")).toBool();
    listed.active = tab.value(QLatin1StringView("active")).toBool();
    listed.audible = tab.value(QLatin1StringView("audible")).toBool();
    listed.muted = tab.value(QLatin1StringView("muted")).toBool();
    listed.pinned = tab.value(QLatin1StringView("pinned")).toBool();
    const std::optional<qint64> lastAccessed =
        BridgeFrame::wholeNumber(tab.value(QLatin1StringView("lastAccessed")));
    if (lastAccessed && *lastAccessed >= 0)
        listed.lastAccessed = lastAccessed;
    return listed;
}

} // namespace pelorin
