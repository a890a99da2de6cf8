#pragma once

#include "platform/linux/wayland/CompositorWindows.h"

#include <ostream>

namespace pelorin {

// Failure messages name the result rather than show its bytes.
inline void PrintTo(CompositorRaiseResult result, std::ostream *out)
{
    *out << compositorRaiseResultName(result).data();
}

} // namespace pelorin
