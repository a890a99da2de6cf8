#include "ui/AutomationPermission.h"

#include "core/Log.h"
#include "core/browsers/TabProviderError.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace pelorin {

AutomationPermission::AutomationPermission(std::function<void()> openSettings)
    : openSettings_(std::move(openSettings))
{
}

void AutomationPermission::setOpenSettings(std::function<void()> openSettings)
{
    openSettings_ = std::move(openSettings);
}

void AutomationPermission::openAutomationSettings() const
{
    if (!openSettings_) {
        LOG_INFO(Log::panel(), QStringLiteral("openAutomationSettings: no settings to open yet"));
        return;
    }
    openSettings_();
}

QString AutomationPermission::describe(const std::exception_ptr &error)
{
    return TabProviderError::describe(error, QStringLiteral("An unknown error occurred."));
}

AutomationPermission::AlertContent
AutomationPermission::alertContent(const std::exception_ptr &error, BrowserKind browser,
                                   const PlatformTexts &texts)
{
    std::optional<TabProviderError> providerError;
    try {
        if (const std::exception_ptr inner = TabProviderError::unwrapped(error))
            std::rethrow_exception(inner);
    } catch (const TabProviderError &caught) {
        providerError = caught;
    } catch (...) {
    }
    // Named after the browser of the tab, not one read from the error.
    const QString name = browser.displayName();
    if (providerError && providerError->kind() == TabProviderError::Kind::notAuthorized) {
        return {texts.notAuthorizedAlertTitle.arg(name),
                texts.notAuthorizedAlertDetail.arg(name),
                {texts.openAutomationSettingsButton, QStringLiteral("Cancel")},
                true};
    }
    const QString detail =
        texts.switchFailureNamesBrowser
            ? name + QStringLiteral(": ") + browserMessage(providerError, error, name)
            : describe(error);
    return {QStringLiteral("Could not switch to tab"), detail, {QStringLiteral("OK")}, false};
}

QString AutomationPermission::browserMessage(const std::optional<TabProviderError> &providerError,
                                             const std::exception_ptr &error,
                                             const QString &browserName)
{
    if (!providerError)
        return describe(error);
    switch (providerError->kind()) {
    case TabProviderError::Kind::scriptFailed: {
        // The number the scripting layer appends ("… (-1728)") means nothing to the user, and
        // the sentence names the browser already.
        static const QRegularExpression errorNumber(QStringLiteral(R"(\s\(-?\d+\)$)"));
        QString message = QString(providerError->message()).remove(errorNumber);
        const QString byBrowser = browserName + QStringLiteral(" got an error: ");
        if (message.startsWith(byBrowser))
            message.remove(0, byBrowser.size());
        return message;
    }
    case TabProviderError::Kind::invalidResponse:
        return QStringLiteral("its answer could not be read.");
    case TabProviderError::Kind::notAuthorized:
        break;
    }
    return providerError->description();
}

void AutomationPermission::showErrorAlert(const std::exception_ptr &error,
                                          BrowserKind browser) const
{
    const AlertContent content = alertContent(error, browser);
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Pelorin"));
    alert.setText(content.messageText);
    alert.setInformativeText(content.informativeText);
    QList<QPushButton *> buttons;
    for (qsizetype i = 0; i < content.buttons.size(); ++i)
        buttons.append(alert.addButton(content.buttons[i],
                                       i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    alert.setDefaultButton(buttons.first());
    alert.exec();
    if (content.offersSettings && alert.clickedButton() == buttons.first())
        openAutomationSettings();
}

} // namespace pelorin
