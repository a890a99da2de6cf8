#include "platform/linux/wayland/CompositorWindows.h"

namespace pelorin {

QLatin1String compositorRaiseResultName(CompositorRaiseResult result)
{
    switch (result) {
    case CompositorRaiseResult::raised:
        return QLatin1String("raised");
    case CompositorRaiseResult::noWindow:
        return QLatin1String("no such window");
    case CompositorRaiseResult::noSocket:
        return QLatin1String("compositor not reachable");
    case CompositorRaiseResult::wrongPeer:
        return QLatin1String("socket of another user");
    case CompositorRaiseResult::timedOut:
        return QLatin1String("timed out");
    case CompositorRaiseResult::failed:
        return QLatin1String("compositor refused");
    }
    return QLatin1String("unknown");
}

} // namespace pelorin
