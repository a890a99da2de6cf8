#pragma once

#include <QString>

namespace pelorin {

// Texts that name places of the host system's own settings. Every other user-facing text is the
// same on every system and stays where it is used.
struct PlatformTexts {
    // Follows "Pelorin is not allowed to control <bundle id>. "
    QString enableAutomationHint;
    // The failures banner's message for a browser that refused to be asked.
    QString notAuthorizedSummary;
    // The title and text of the alert after a refused tab switch; %1 is the browser's display
    // name.
    QString notAuthorizedAlertTitle;
    QString notAuthorizedAlertDetail;
    // The alert's button that leads to where the user fixes it.
    QString openAutomationSettingsButton;
    // Below the data-folder rows of the permissions page.
    QString browserDataFooter;
    // Whether the alert after any other failed switch names the browser by its display name,
    // without the scripting error's number; otherwise it shows the error's own description,
    // which names the browser by bundle identifier as the system's scripting does.
    bool switchFailureNamesBrowser = false;

    static const PlatformTexts &macOS();
    static const PlatformTexts &linuxDesktop();
    // The texts of the system this build runs on.
    static const PlatformTexts &current();
};

} // namespace pelorin
