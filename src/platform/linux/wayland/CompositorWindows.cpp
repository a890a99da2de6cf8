#include "platform/linux/wayland/CompositorWindows.h"

namespace pelorin {

std::optional<CompositorWindow> findActivatedWindow(const std::vector<CompositorWindow> &windows,
                                                    const ActivatedWindow &window)
{
    if (!window.processID)
        return std::nullopt;
    const CompositorWindow *onlyOfProcess = nullptr;
    int ofProcess = 0;
    const CompositorWindow *best = nullptr;
    bool tied = false;
    for (const CompositorWindow &candidate : windows) {
        if (candidate.processID != *window.processID)
            continue;
        ++ofProcess;
        onlyOfProcess = &candidate;
        if (window.title.isEmpty() || !candidate.title.startsWith(window.title))
            continue;
        if (best == nullptr || candidate.title.size() < best->title.size()) {
            best = &candidate;
            tied = false;
        } else if (candidate.title.size() == best->title.size()) {
            tied = true;
        }
    }
    if (best != nullptr)
        return tied ? std::nullopt : std::optional<CompositorWindow>(*best);
    if (ofProcess == 1)
        return *onlyOfProcess;
    return std::nullopt;
}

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
