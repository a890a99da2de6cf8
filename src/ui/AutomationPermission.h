#pragma once

#include "core/PlatformTexts.h"
#include "core/browsers/BrowserKind.h"
#include "core/browsers/TabProviderError.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace pelorin {

// The alert after a tab switch failed, with a way to where the user fixes a refused browser.
class AutomationPermission {
public:
    // What the alert says, and its buttons in order; the first one is the default.
    struct AlertContent {
        QString messageText;
        QString informativeText;
        QStringList buttons;
        // Whether the first button leads to the settings.
        bool offersSettings = false;
    };

    // Opens where the user connects the browsers; until the application sets it, nothing opens.
    explicit AutomationPermission(std::function<void()> openSettings = {});

    void setOpenSettings(std::function<void()> openSettings);
    void openAutomationSettings() const;

    // Shows the alert modally and returns when the user dismissed it. Main thread only.
    void showErrorAlert(const std::exception_ptr &error, BrowserKind browser) const;

    static AlertContent alertContent(const std::exception_ptr &error, BrowserKind browser,
                                     const PlatformTexts &texts = PlatformTexts::current());
    // The error's user-facing description.
    static QString describe(const std::exception_ptr &error);

private:
    // What the browser's failure says, for a sentence that already names the browser.
    static QString browserMessage(const std::optional<TabProviderError> &providerError,
                                  const std::exception_ptr &error, const QString &browserName);

    std::function<void()> openSettings_;
};

} // namespace pelorin
