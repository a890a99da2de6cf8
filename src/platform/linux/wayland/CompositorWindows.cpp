#include "platform/linux/wayland/CompositorWindows.h"

namespace pelorin {

std::optional<CompositorWindow> browserWindowAmong(const QList<CompositorWindow> &windows,
                                                   const ActivatedWindow &activated)
{
    if (!activated.processID)
        return std::nullopt;
    QList<CompositorWindow> ofProcess;
    QList<CompositorWindow> titled;
    for (const CompositorWindow &window : windows) {
        if (window.processID != *activated.processID)
            continue;
        ofProcess << window;
        if (!activated.title.isEmpty() && window.title.startsWith(activated.title))
            titled << window;
    }
    if (titled.size() == 1)
        return titled.first();
    if (titled.isEmpty() && ofProcess.size() == 1)
        return ofProcess.first();
    return std::nullopt;
}

} // namespace pelorin
