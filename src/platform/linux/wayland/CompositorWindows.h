#pragma once

#include "core/browsers/ActivatedWindow.h"

#include <QString>
#include <optional>
#include <vector>

namespace pelorin {

// A top-level window as a compositor lists it: its own number for the window, the process that
// owns it and its title.
struct CompositorWindow {
    quint64 id = 0;
    qint64 processID = 0;
    QString title;

    friend bool operator==(const CompositorWindow &, const CompositorWindow &) = default;
};

// The browser window a tab activation brought forward, among the compositor's windows: of the
// browser's process, the one whose title starts with the tab's title (a browser adds its own
// name, the same for each of its windows, so the shortest such title is the tab's own), else
// the process's only window, which the browser may not have retitled yet. Never a guess: two
// equally good windows, or several windows and no title, give none.
std::optional<CompositorWindow> findActivatedWindow(const std::vector<CompositorWindow> &windows,
                                                    const ActivatedWindow &window);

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
