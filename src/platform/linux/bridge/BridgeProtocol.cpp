#include "platform/linux/bridge/BridgeProtocol.h"

namespace pelorin::BridgeProtocol {

QLatin1StringView fieldName(Field field)
{
    switch (field) {
    case windowId:
        return QLatin1StringView("windowId");
    case tabId:
        return QLatin1StringView("tabId");
    case url:
        return QLatin1StringView("url");
    case pinned:
        return QLatin1StringView("pinned");
    case muted:
        return QLatin1StringView("muted");
    }
    return {};
}

const Request *find(QStringView type)
{
    for (const Request &request : requests) {
        if (type == request.type)
            return &request;
    }
    return nullptr;
}

} // namespace pelorin::BridgeProtocol
