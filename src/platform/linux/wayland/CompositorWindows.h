#pragma once

#include "core/browsers/ActivatedWindow.h"
#include "core/browsers/BrowserWindowMatch.h"

#include <QString>

namespace pelorin {

// How one request to a compositor ended, for the log and for tests.
enum class CompositorRaiseResult {
    raised,    // the compositor took the request (KWin: ran the script, which looks itself)
    noWindow,  // no window, or no single window, fits
    noSocket,  // the compositor's socket or service is not there
    wrongPeer, // the socket belongs to another user
    timedOut,  // the compositor did not answer by the deadline
    failed,    // the compositor answered with an error or with something unreadable
};

QLatin1String compositorRaiseResultName(CompositorRaiseResult result);

} // namespace pelorin
