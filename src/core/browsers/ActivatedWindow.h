#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// The browser window a tab activation brought forward, as far as the browser said which it is:
// what the desktop needs to find that window and raise it itself. A browser reached by script
// says nothing, and every field stays empty.
struct ActivatedWindow {
    // The window's identifier, written as the activated tab's `windowID`.
    std::optional<QString> windowID;
    // The title of the window's active tab, which window managers show as the window's title.
    QString title;
    // The browser's process.
    std::optional<qint64> processID;
    // The application id of the sandbox the browser runs in (a Flatpak's, "org.mozilla.firefox"),
    // in place of its process: a process number from inside a sandbox names another process, or
    // none, outside it.
    std::optional<QString> appID = std::nullopt;

    friend bool operator==(const ActivatedWindow &, const ActivatedWindow &) = default;
};

} // namespace pelorin
