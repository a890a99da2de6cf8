#include "ui/AutomationPermission.h"

#include "core/Log.h"
#include "core/browsers/TabProviderError.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUnhandledException>

namespace pelorin {

namespace {

// A failure that crossed a thread pool arrives wrapped; the error inside is the one to show.
std::exception_ptr unwrapped(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            return unwrapped(wrapped.exception());
    } catch (...) {
    }
    return error;
}

} // namespace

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
    try {
        if (const std::exception_ptr inner = unwrapped(error))
            std::rethrow_exception(inner);
    } catch (const TabProviderError &providerError) {
        return providerError.description();
    } catch (const std::exception &exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
    }
    return QStringLiteral("An unknown error occurred.");
}

AutomationPermission::AlertContent
AutomationPermission::alertContent(const std::exception_ptr &error, BrowserKind browser,
                                   const PlatformTexts &texts)
{
    bool notAuthorized = false;
    try {
        if (const std::exception_ptr inner = unwrapped(error))
            std::rethrow_exception(inner);
    } catch (const TabProviderError &providerError) {
        notAuthorized = providerError.kind() == TabProviderError::Kind::notAuthorized;
    } catch (...) {
    }
    if (notAuthorized) {
        // Named after the browser of the tab, not one read from the error.
        const QString name = browser.displayName();
        return {name + QStringLiteral(" is not authorized"),
                texts.notAuthorizedAlertDetail.arg(name),
                {texts.openAutomationSettingsButton, QStringLiteral("Cancel")},
                true};
    }
    return {
        QStringLiteral("Could not switch to tab"), describe(error), {QStringLiteral("OK")}, false};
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
