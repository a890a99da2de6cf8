#pragma once

#include <QRect>
#include <QtGlobal>

namespace pelorin {

// Limits pointer input to `area` of one of this process's windows (device-independent
// coordinates); an empty area gives it the whole window again. On Wayland the toolkit's window
// mask is the surface's input region and nothing else, and the toolkit sets it again each time
// the window is shown. A window that is not this process's is left alone.
void setWaylandInputArea(quintptr window, const QRect &area);

} // namespace pelorin
