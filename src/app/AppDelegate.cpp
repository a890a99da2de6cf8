#include "app/AppDelegate.h"

#include "core/Log.h"
#include "core/PlatformDefaults.h"
#include "core/browsers/BrowserPresence.h"
#include "core/browsers/FaviconService.h"
#include "ui/SearchPanel.h"
#include "ui/SearchPanelController.h"
#include "ui/SymbolIcons.h"
#include "ui/TrayMenu.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/PermissionsView.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTabWidget>

namespace pelorin {

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
    , services_({LinuxUserDefaults::Access::readWrite, &folderChooser_})
    , browserConnections_(services_.workspace(), services_.fileManager().configDirectory(),
                          Installation::ofRunningProgram())
    , settings_(services_.userDefaults(), services_.loginItems())
    , hotkeyService_(x11_)
    , hotkey_(hotkeyService_)
    , windowActivation_(x11_)
{
    // A session that ends, or `kill`, quits like the menu's Quit: in order, settings written.
    connect(&quitSignals_, &QuitSignals::received, this, [] { QApplication::quit(); });
}

AppDelegate::~AppDelegate()
{
    // The windows and the tray go before the services they show.
    settingsWindow_.reset();
    statusItem_.reset();
    trayMenu_.reset();
    panelController_.reset();
}

bool AppDelegate::enforceSingleInstance(SingleInstance::Command command)
{
    if (instance_.claim() != SingleInstance::Claim::runningElsewhere) {
        connect(&instance_, &SingleInstance::commandReceived, this, &AppDelegate::perform);
        return false;
    }
    LOG_DEFAULT(
        Log::app(),
        QStringLiteral("another instance is already running (pid=%1) \u2014 quitting this copy")
            .arg(instance_.runningPid().value_or(0)));
    if (!instance_.send(command))
        LOG_ERROR(
            Log::app(),
            QStringLiteral("could not reach the running copy: %1").arg(instance_.lastError()));
    return true;
}

void AppDelegate::applicationDidFinishLaunching(SingleInstance::Command command)
{
    LOG_DEFAULT(Log::app(), QStringLiteral("launch bundleID=%1 path=%2")
                                .arg(QStringLiteral("org.pelorin.Pelorin"),
                                     QApplication::applicationFilePath()));
    setupMenuBar();
    registerHotkey(settings_.hotkey());
    panelController().startRefresh();
    if (command != SingleInstance::Command::activate)
        perform(command);
}

void AppDelegate::setupMenuBar()
{
    const QPointer<AppDelegate> self(this);
    menuBarMenu_ = std::make_unique<MenuBarMenu>();
    menuBarMenu_->onSearch = [self] {
        if (self)
            self->panelController().show();
    };
    menuBarMenu_->onPreferences = [self] {
        if (self)
            self->openSettings();
    };
    menuBarMenu_->onQuit = [] { QApplication::quit(); };
    menuBarMenu_->applyHotkey(settings_.hotkey());
    trayMenu_ = std::make_unique<TrayMenu>(*menuBarMenu_);

    if (!QSystemTrayIcon::isSystemTrayAvailable())
        LOG_INFO(Log::app(), QStringLiteral("no system tray: the hotkey and `pelorin --toggle` "
                                            "open the panel"));
    statusItem_ = std::make_unique<QSystemTrayIcon>(
        SymbolIcons::icon(QStringLiteral("magnifyingglass.tray")));
    statusItem_->setToolTip(QStringLiteral("Pelorin"));
    statusItem_->setContextMenu(trayMenu_.get());
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    panelController().show();
            });
    statusItem_->show();
}

bool AppDelegate::registerHotkey(const HotkeyCombo &combo)
{
    const QPointer<AppDelegate> self(this);
    const bool registered = hotkey_.registerCombo(combo, [self] {
        LOG_DEFAULT(Log::hotkey(), QStringLiteral("hotkey pressed"));
        if (self)
            self->hotkeyPressed();
    });
    if (registered)
        LOG_DEFAULT(Log::hotkey(),
                    QStringLiteral("registered hotkey %1").arg(combo.displayString()));
    else
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("FAILED to register hotkey %1 \u2014 likely taken by another app")
                      .arg(combo.displayString()));
    if (menuBarMenu_)
        menuBarMenu_->applyHotkey(combo);
    return registered;
}

void AppDelegate::hotkeyPressed()
{
    SearchPanelController &controller = panelController();
    if (controller.panel().isVisible())
        controller.hide();
    else
        controller.show();
}

void AppDelegate::perform(SingleInstance::Command command)
{
    switch (command) {
    case SingleInstance::Command::toggle:
        hotkeyPressed();
        break;
    case SingleInstance::Command::show:
    case SingleInstance::Command::activate:
        panelController().show();
        break;
    case SingleInstance::Command::settings:
        openSettings();
        break;
    }
}

void AppDelegate::openSettings(SettingsView::Tab tab)
{
    if (!settingsWindow_) {
        const QPointer<AppDelegate> self(this);
        settingsWindow_ = std::make_unique<SettingsWindow>(
            settings_,
            [self](const HotkeyCombo &combo) {
                if (self)
                    self->registerHotkey(combo);
            },
            PlatformDefaults::current().hotkey);
        // While a combination is recorded the global grab would swallow it: let it go, and take
        // the stored one again afterwards.
        HotkeyRecorder &recorder = settingsWindow_->view().recorder();
        recorder.onRecordingStarted = [self] {
            if (!self)
                return;
            LOG_DEFAULT(Log::hotkey(), QStringLiteral("recording started \u2014 hotkey suspended"));
            self->hotkey_.unregister();
        };
        recorder.onRecordingEnded = [self] {
            if (self && !self->hotkey_.isRegistered())
                self->registerHotkey(self->settings_.hotkey());
        };
        // A grant or revoke changes which favicons can be read: forget them and list again.
        settingsWindow_->view().setPermissionsPage(new PermissionsView(
            services_.dataAccess(), browserConnections_, services_.workspace(), [self] {
                if (self)
                    self->panelController().accessChanged();
            }));
    }
    settingsWindow_->view().tabs().setCurrentIndex(tab);
    settingsWindow_->present();
}

SearchPanelController &AppDelegate::panelController()
{
    if (!panelController_) {
        LinuxServices &services = services_;
        panelController_ = std::make_unique<SearchPanelController>(SearchPanelController::Services{
            services.aggregator(),
            services.userDefaults(),
            windowActivation_,
            [&services](BrowserKind browser) { return services.providers().make(browser); },
            [&services](const Tab &tab) { return services.faviconService().favicon(tab); },
            [&services](BrowserKind browser) {
                return TabIcons::applicationIcon(
                    BrowserPresence::icon(browser, services.workspace()));
            },
        });
        panelController_->automationPermission().setOpenSettings(
            [this] { openSettings(SettingsView::permissionsTab); });
        connect(panelController_.get(), &SearchPanelController::refreshed, &heapTrim_,
                &IdleHeapTrim::workFinished);
    }
    return *panelController_;
}

} // namespace pelorin
