#pragma once

#include "core/browsers/ActivatedWindow.h"
#include "core/browsers/Tab.h"
#include "core/browsers/TabFetchFailure.h"

#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace pelorin {

// How bringing one tab to the front ended. A value: it crosses threads and reaches the panel's
// alert and the command line alike.
struct TabActivation {
    enum class Outcome {
        activated,
        notFound, // no open tab has the identity asked for
        failed,   // the browser was asked and refused, failed or did not answer
    };

    Outcome outcome = Outcome::activated;
    // The tab that was asked for; absent when none had the identity.
    std::optional<Tab> tab;
    // The browsers that could not be listed while the tab was looked for: one of them may hold it.
    QList<TabFetchFailure> listingFailures;
    // What went wrong, for `failed`: a TabProviderError or another exception.
    std::exception_ptr error;
    // The window the browser brought forward, as far as it said, for `activated`.
    ActivatedWindow window;

    bool succeeded() const { return outcome == Outcome::activated; }
    // The user-facing reason of a failure; empty when it worked.
    QString failureDescription() const;
};

} // namespace pelorin
