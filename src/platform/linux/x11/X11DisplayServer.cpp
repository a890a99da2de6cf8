#include "platform/linux/x11/X11DisplayServer.h"

namespace pelorin {

X11DisplayServer::X11DisplayServer()
    : hotkeyService_(connection_)
    , windowActivation_(connection_)
{
}

} // namespace pelorin
