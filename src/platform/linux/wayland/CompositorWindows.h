#pragma once

#include "core/browsers/ActivatedWindow.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// A top-level window as a compositor lists it.
struct CompositorWindow {
    QString id; // the compositor's own identifier for it
    qint64 processID = 0;
    QString title;

    friend bool operator==(const CompositorWindow &, const CompositorWindow &) = default;
};

// The window the browser named: of its process, the one whose title starts with the activated
// tab's title (a browser appends its own name), else the process's only window, since a browser
// may retitle its window a moment later. Never a guess between several.
std::optional<CompositorWindow> browserWindowAmong(const QList<CompositorWindow> &windows,
                                                   const ActivatedWindow &activated);

} // namespace pelorin
