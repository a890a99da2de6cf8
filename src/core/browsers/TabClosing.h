#pragma once

#include "core/browsers/Tab.h"

#include <QString>
#include <exception>

namespace pelorin {

// How closing one tab ended. A value: it crosses threads to the panel, which puts the tab's row
// back with the reason when it failed.
struct TabClosing {
    Tab tab;
    // What went wrong: a TabProviderError or another exception; null when the tab is closed.
    std::exception_ptr error;

    bool succeeded() const { return !error; }
    // The user-facing reason of a failure; empty when it worked.
    QString failureDescription() const;
};

} // namespace pelorin
