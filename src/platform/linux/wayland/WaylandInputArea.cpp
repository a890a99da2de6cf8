/*
 * Finds this process's top-level window by its id and masks it.
 */
#include "platform/linux/wayland/WaylandInputArea.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

namespace pelorin {

void setWaylandInputArea(quintptr window, const QRect &area)
{
    for (QWindow *shown : QGuiApplication::topLevelWindows()) {
        // The handle is tested first because winId() would create a native window for one that has
        // none.
        if (shown->handle() != nullptr && shown->winId() == WId(window)) {
            shown->setMask(area.isEmpty() ? QRegion() : QRegion(area));
            return;
        }
    }
}

} // namespace pelorin
