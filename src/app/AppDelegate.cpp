#include "app/AppDelegate.h"

#include "core/Log.h"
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

AppDelegate::AppDelegate(ApplicationServices &services, QObject *parent)
    : QObject(parent)
    , services_(services)
{
    // A session that ends, or `kill`, quits like the menu's Quit: in order, settings written.
    connect(&services_.quitSignals(), &QuitSignals::received, this, [] { QApplication::quit(); });
    // Whatever a refresh left on the heap goes back to the system once things are quiet.
    connect(&services_.platform().tabSession(), &TabSession::refreshed, &services_.heapTrim(),
            &IdleHeapTrim::workFinished);
    connect(&services_.hotkey(), &GlobalHotkey::statusChanged, this,
            &AppDelegate::hotkeyStatusChanged);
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
    SingleInstance &instance = services_.instance();
    if (instance.claim() != SingleInstance::Claim::runningElsewhere) {
        connect(&instance, &SingleInstance::commandReceived, this, &AppDelegate::perform);
        return false;
    }
    LOG_DEFAULT(
        Log::app(),
        QStringLiteral("another instance is already running (pid=%1) \u2014 quitting this copy")
            .arg(instance.runningPid().value_or(0)));
    if (!instance.send(command, SingleInstance::activationTokenOfThisStart())) {
        const std::optional<qint64> pid = instance.runningPid();
        handOverFailure_ =
            QStringLiteral("could not hand \"%1\" to the running copy%2: %3")
                .arg(SingleInstance::commandName(command),
                     pid ? QStringLiteral(" (pid %1)").arg(*pid) : QString(), instance.lastError());
        LOG_ERROR(Log::app(), handOverFailure_);
    }
    return true;
}

void AppDelegate::applicationDidFinishLaunching(SingleInstance::Command command)
{
    LOG_DEFAULT(Log::app(), QStringLiteral("launch bundleID=%1 path=%2")
                                .arg(QStringLiteral("org.pelorin.Pelorin"),
                                     QApplication::applicationFilePath()));
    setupMenuBar();
    registerHotkey(services_.settings().hotkey());
    // Made now, so that the first press shows the panel at once.
    panelController();
    services_.platform().tabSession().refresh();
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
        if (!self)
            return;
        // Already open (Control+, in it, or the menu's item again): forward, on the page it shows.
        if (self->settingsWindow_ && self->settingsWindow_->isVisible())
            self->settingsWindow_->present();
        else
            self->openSettings();
    };
    menuBarMenu_->onQuit = [] { QApplication::quit(); };
    menuBarMenu_->applyHotkey(services_.settings().hotkey());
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
    const bool registered = services_.hotkey().registerCombo(combo, [self] {
        LOG_DEFAULT(Log::hotkey(), QStringLiteral("hotkey pressed"));
        if (self)
            self->hotkeyPressed();
    });
    registeredCombo_ = combo;
    reportHotkeyStatus(registered ? services_.hotkey().status()
                                  : HotkeyStatus{HotkeyStatus::State::refused, {}, {}, {}});
    if (menuBarMenu_)
        menuBarMenu_->applyHotkey(combo);
    return registered;
}

void AppDelegate::hotkeyStatusChanged(const HotkeyStatus &status)
{
    reportHotkeyStatus(status);
}

void AppDelegate::reportHotkeyStatus(const HotkeyStatus &status)
{
    const HotkeyRoute route = services_.hotkey().route();
    const QString combination = registeredCombo_.displayString();
    switch (status.state) {
    case HotkeyStatus::State::live:
        LOG_DEFAULT(
            Log::hotkey(),
            QStringLiteral("registered hotkey %1 — held by %2").arg(combination, route.name));
        break;
    case HotkeyStatus::State::pending:
        LOG_DEFAULT(Log::hotkey(),
                    QStringLiteral("asking %1 for hotkey %2").arg(route.name, combination));
        break;
    case HotkeyStatus::State::refused:
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("FAILED to register hotkey %1 — likely taken by %2")
                      .arg(combination, status.holder.isEmpty() ? QStringLiteral("another app")
                                                                : status.holder));
        break;
    case HotkeyStatus::State::unavailable:
    case HotkeyStatus::State::needsUser:
        LOG_INFO(Log::hotkey(), QStringLiteral("no global hotkey of our own through %1: %2")
                                    .arg(route.name, status.detail));
        break;
    }
    if (settingsWindow_)
        settingsWindow_->view().showHotkeyState(route, status);
}

void AppDelegate::hotkeyPressed()
{
    SearchPanelController &controller = panelController();
    if (controller.panel().isVisible())
        controller.hide();
    else
        controller.show();
}

void AppDelegate::perform(SingleInstance::Command command, const QString &activationToken)
{
    // The desktop gave the copy it started leave to take the focus: the window shown now uses
    // it (the toolkit's Wayland side reads it when the window asks for the focus, once).
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    switch (command) {
    case SingleInstance::Command::toggle:
        hotkeyPressed();
        break;
    case SingleInstance::Command::show:
        panelController().show();
        break;
    case SingleInstance::Command::activate:
        comeForward();
        break;
    case SingleInstance::Command::settings:
        openSettings();
        break;
    }
}

void AppDelegate::comeForward()
{
    // Started again from the application menu. With a tray the panel comes up; a desktop without
    // one (GNOME has none by default) shows no other sign that Pelorin runs, so its settings
    // window appears unless a window of ours is already there.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        panelController().show();
        return;
    }
    if (settingsWindow_ && settingsWindow_->isVisible()) {
        settingsWindow_->present();
        return;
    }
    if (panelController_ && panelController_->panel().isVisible())
        return;
    openSettings();
}

void AppDelegate::openSettings(SettingsView::Tab tab)
{
    if (!settingsWindow_) {
        const QPointer<AppDelegate> self(this);
        settingsWindow_ = std::make_unique<SettingsWindow>(
            services_.settings(),
            [self](const HotkeyCombo &combo) {
                if (self)
                    self->registerHotkey(combo);
            },
            services_.defaults().hotkey);
        // The menu's Control+, and Control+Q work in the window too.
        if (trayMenu_)
            trayMenu_->addKeyEquivalents(*settingsWindow_);
        SettingsView &view = settingsWindow_->view();
        view.showHotkeyState(services_.hotkey().route(), services_.hotkey().status());
        view.onBindRequested = [self] {
            if (self)
                self->services_.hotkey().bindOnRequest();
        };
        // Back to how the desktop was: a binding written into its settings goes too, and the
        // user is asked again before one is.
        view.onReset = [self] {
            if (self)
                self->services_.hotkey().forgetBinding();
        };
        // While a combination is recorded the global grab would swallow it: let it go, and take
        // the stored one again afterwards.
        HotkeyRecorder &recorder = settingsWindow_->view().recorder();
        recorder.onRecordingStarted = [self] {
            if (!self)
                return;
            LOG_DEFAULT(Log::hotkey(), QStringLiteral("recording started \u2014 hotkey suspended"));
            self->services_.hotkey().unregister();
        };
        recorder.onRecordingEnded = [self] {
            if (self && !self->services_.hotkey().isRegistered())
                self->registerHotkey(self->services_.settings().hotkey());
        };
        // The favicon service forgets its answers on a grant or revoke by itself; the tabs are
        // listed again so that the panel asks for them anew.
        LinuxServices &platform = services_.platform();
        settingsWindow_->view().setPermissionsPage(new PermissionsView(
            platform.dataAccess(), services_.browserConnections(), platform.workspace(),
            [&platform] { platform.tabSession().refresh(); }));
    }
    // The desktop's answer may have changed since the window was last open (the GNOME Shell
    // extension enabled meanwhile): said at once, and again when the desktop answered.
    DisplayServer &display = services_.displayServer();
    settingsWindow_->view().setWindowRaiseLimit(display.windowRaiseUnavailableReason());
    const QPointer<AppDelegate> self(this);
    display.recheckWindowRaise([self] {
        if (self && self->settingsWindow_)
            self->settingsWindow_->view().setWindowRaiseLimit(
                self->services_.displayServer().windowRaiseUnavailableReason());
    });
    settingsWindow_->view().tabs().setCurrentIndex(tab);
    settingsWindow_->present();
}

void AppDelegate::openConnectionSettings()
{
    openSettings(SettingsView::permissionsTab);
    if (auto *page = qobject_cast<PermissionsView *>(settingsWindow_->view().permissionsPage()))
        page->showConnectionSection();
}

SearchPanelController &AppDelegate::panelController()
{
    if (!panelController_) {
        LinuxServices &platform = services_.platform();
        FaviconService &favicons = platform.faviconService();
        panelController_ = std::make_unique<SearchPanelController>(SearchPanelController::Services{
            platform.tabSession(),
            platform.userDefaults(),
            services_.windowActivation(),
            [&favicons](const Tab &tab) { return favicons.favicon(tab); },
            [&platform](BrowserKind browser) {
                return TabIcons::applicationIcon(
                    BrowserPresence::icon(browser, platform.workspace()));
            },
            [&favicons] { return favicons.generation(); },
        });
        panelController_->automationPermission().setOpenSettings(
            [this] { openConnectionSettings(); });
        SettingsStore &settings = services_.settings();
        panelController_->viewModel().setTabOrder(settings.tabOrder());
        QObject::connect(
            &settings, &SettingsStore::tabOrderChanged, panelController_.get(),
            [this](TabOrder order) { panelController_->viewModel().setTabOrder(order); });
    }
    return *panelController_;
}

} // namespace pelorin
