#pragma once

#include "core/browsers/ActivatedWindow.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pelorin {

// A top-level window as a compositor or an X11 window manager lists it: its own number for the
// window, the process that owns it, the names it knows the window's program by (a Wayland app
// id, an X11 class, a desktop file's name) and its title.
struct CompositorWindow {
    quint64 id = 0;
    qint64 processID = 0;
    QString title;
    QStringList appIDs = {};

    friend bool operator==(const CompositorWindow &, const CompositorWindow &) = default;
};

// Whether `name`, one of a window's program names, is the application id `appID`. Case does not
// count: X11 classes are written capitalised ("Org.mozilla.firefox"), and a compositor may hand
// on a desktop file's name with its ".desktop".
bool isSameAppID(QStringView name, QStringView appID);

// The browser window a tab activation brought forward, among the desktop's windows: of the
// browser's program (its application id when it has one, else its process), the one whose title
// starts with the tab's title (a browser adds its own name, the same for each of its windows, so
// the shortest such title is the tab's own), else the program's only window, which the browser
// may not have retitled yet. Never a guess: two equally good windows, or several windows and no
// title, give none.
std::optional<CompositorWindow> findActivatedWindow(const std::vector<CompositorWindow> &windows,
                                                    const ActivatedWindow &window);

// The browser a request is for, as logs name it: its application id, else its process.
QString describeBrowser(const ActivatedWindow &window);

} // namespace pelorin
