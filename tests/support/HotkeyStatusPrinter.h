#pragma once

#include "core/host/HotkeyService.h"

#include <ostream>

namespace pelorin {

// Failure messages name the state and quote the texts.
inline void PrintTo(const HotkeyStatus &status, std::ostream *out)
{
    constexpr const char *names[] = {"pending", "live", "refused", "unavailable", "needsUser"};
    *out << names[int(status.state)] << " holder \"" << status.holder.toStdString()
         << "\" detail \"" << status.detail.toStdString() << '"';
}

} // namespace pelorin
