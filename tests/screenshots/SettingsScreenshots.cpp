// Renders the settings window offscreen and writes PNGs of its General, Permissions and About
// tabs in light and dark palettes, each framed as a desktop shows a window: a title bar above the
// content and a soft shadow around it.
//   settings_screenshots OUTPUT_FOLDER
#include "ScreenshotFiles.h"
#include "core/PlatformDefaults.h"
#include "core/host/LoginItems.h"
#include "core/permissions/BrowserDataAccess.h"
#include "core/settings/SettingsStore.h"
#include "platform/linux/desktop/BookmarkService.h"
#include "platform/linux/wayland/ConfiguredHotkeyService.h"
#include "platform/linux/wayland/GnomeKeybindingHotkeyService.h"
#include "platform/linux/wayland/GnomeShellWindowRaise.h"
#include "platform/linux/wayland/KGlobalAccelHotkeyService.h"
#include "support/DataTestHost.h"
#include "support/FakeBrowserConnections.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "support/ScriptedFolderChooser.h"
#include "ui/settings/PermissionsView.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace pelorin {
namespace {

class EnabledLoginItem final : public LoginItems {
public:
    LoginItemStatus status() const override { return LoginItemStatus::enabled; }
    bool registerApplication() override { return true; }
    bool unregisterApplication() override { return true; }
};

// The fixture's palette with the shading roles a style draws frames and tabs with, derived
// from its window colour so that they match in both palettes.
QPalette windowPalette(bool dark)
{
    QPalette palette =
        dark ? test::PanelFixture::darkPalette() : test::PanelFixture::lightPalette();
    const QColor window = palette.color(QPalette::Window);
    palette.setColor(QPalette::Light, dark ? window.lighter(150) : Qt::white);
    palette.setColor(QPalette::Midlight, dark ? window.lighter(125) : window.lighter(104));
    palette.setColor(QPalette::Dark, dark ? window.darker(150) : window.darker(150));
    palette.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : window.darker(300));
    palette.setColor(QPalette::AlternateBase,
                     dark ? palette.color(QPalette::Base).lighter(115) : window);
    palette.setColor(QPalette::BrightText, dark ? Qt::white : Qt::black);
    palette.setColor(QPalette::Link, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     dark ? QColor(236, 236, 240, 100) : QColor(28, 28, 30, 100));
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     palette.color(QPalette::Disabled, QPalette::Text));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     palette.color(QPalette::Disabled, QPalette::Text));
    return palette;
}

// The window as a desktop shows it: a plain title bar with the title and a close button, the
// content below, rounded top corners and a shadow, on a desktop background.
QImage onDesktop(const QPixmap &content, const QString &title, const QPalette &palette, bool dark)
{
    const int margin = 48;
    const int titleBarHeight = 38;
    const QSize windowSize(content.width(), content.height() + titleBarHeight);
    QImage image = screenshots::desktop(windowSize + QSize(2 * margin, 2 * margin), dark);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF frame(margin, margin, windowSize.width(), windowSize.height());
    for (int spread = 16; spread > 0; spread -= 2) {
        QPainterPath shadow;
        shadow.addRoundedRect(frame.adjusted(-spread, -spread + 6, spread, spread + 6), 8 + spread,
                              8 + spread);
        painter.fillPath(shadow, QColor(0, 0, 0, dark ? 10 : 7));
    }
    QPainterPath outline;
    outline.addRoundedRect(frame, 8, 8);
    painter.setClipPath(outline);

    const QRectF titleBar(frame.topLeft(), QSizeF(frame.width(), titleBarHeight));
    painter.fillRect(titleBar, dark ? QColor(48, 48, 53) : QColor(228, 228, 232));
    painter.setPen(dark ? QColor(0, 0, 0, 120) : QColor(0, 0, 0, 40));
    painter.drawLine(titleBar.bottomLeft() - QPointF(0, 0.5),
                     titleBar.bottomRight() - QPointF(0, 0.5));
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(titleBar, Qt::AlignCenter, title);
    // Close button: a cross in a faint circle at the right end.
    const QPointF closeCentre(titleBar.right() - 22, titleBar.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 22));
    painter.drawEllipse(closeCentre, 11, 11);
    painter.setPen(QPen(palette.color(QPalette::WindowText), 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(closeCentre + QPointF(-3.5, -3.5), closeCentre + QPointF(3.5, 3.5));
    painter.drawLine(closeCentre + QPointF(-3.5, 3.5), closeCentre + QPointF(3.5, -3.5));

    painter.drawPixmap(QPointF(frame.left(), frame.top() + titleBarHeight), content);
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 50), 1));
    painter.drawPath(outline);
    return image;
}

// A machine with Chromium connected, Chrome registered and waiting for its restart to add the
// extension, Brave not set up and Firefox left to add the extension by hand; Chromium's data
// folder readable, a grant for Chrome's.
struct PermissionsScene {
    PermissionsScene()
    {
        using Host = BrowserConnection::Host;
        constexpr auto atStart = BrowserConnection::Delivery::atStart;
        connections.connections = {{BrowserKind::chrome, Host::ours, true, 0, 0, atStart},
                                   {BrowserKind::chromium, Host::ours, true, 1, 0, atStart},
                                   {BrowserKind::brave, Host::missing, false, 0, 0},
                                   {BrowserKind::firefox, Host::ours, true, 0, 0}};
        const QString chromiumIcon =
            QStringLiteral("/usr/share/icons/hicolor/48x48/apps/chromium.png");
        if (QFileInfo::exists(chromiumIcon))
            host.workspace.install(QStringLiteral("org.chromium.Chromium"),
                                   host.path(QStringLiteral("chromium.desktop")),
                                   ApplicationIcon{chromiumIcon, {}});
        host.workspace.launch(QStringLiteral("com.google.Chrome"));
        host.workspace.launch(QStringLiteral("org.chromium.Chromium"));
        QDir().mkpath(host.path(QStringLiteral(".config/chromium")));
        const QString grant = host.path(QStringLiteral("chrome-profiles"));
        QDir().mkpath(grant);
        defaults.setData(BrowserDataAccess::defaultsKey(BrowserKind::chrome),
                         *bookmarks.createBookmark(grant).data);
        access = std::make_unique<BrowserDataAccess>(host.files, defaults, bookmarks, chooser);
    }

    PermissionsView *makeView()
    {
        return new PermissionsView(*access, connections, host.workspace, {});
    }

    test::DataTestHost host;
    test::MemoryUserDefaults defaults;
    BookmarkService bookmarks;
    test::ScriptedFolderChooser chooser;
    test::FakeBrowserConnections connections;
    std::unique_ptr<BrowserDataAccess> access;
};

// How a desktop holds the shortcut, and what it does not allow.
struct DesktopScene {
    HotkeyRoute route;
    HotkeyStatus status;
    QString windowRaiseLimit;
};

// A desktop's shortcut service as Settings shows it, with the stored combination registered
// and the service's first answer in.
DesktopScene sceneOf(HotkeyService &service, const QString &windowRaiseLimit = {})
{
    const HotkeyCombo combo = PlatformDefaults::current().hotkey;
    const std::optional<HotkeyRef> hotkey =
        service.registerHotkey(combo.keyCode, combo.carbonModifiers, {});
    QEventLoop answered;
    service.setStatusHandler([&](HotkeyRef, const HotkeyStatus &) { answered.quit(); });
    if (hotkey && service.status(*hotkey).state == HotkeyStatus::State::pending) {
        QTimer::singleShot(10'000, &answered, &QEventLoop::quit);
        answered.exec();
    }
    service.setStatusHandler(nullptr);
    return {service.route(),
            hotkey ? service.status(*hotkey) : HotkeyStatus{HotkeyStatus::State::refused},
            windowRaiseLimit};
}

// `scrolled`: the page scrolled to its end. `desktop`: how the desktop holds the shortcut.
bool render(int tab, const QString &name, bool dark, const QDir &folder, bool scrolled = false,
            const DesktopScene *desktop = nullptr)
{
    const QPalette palette = windowPalette(dark);
    QApplication::setPalette(palette);
    test::MemoryUserDefaults defaults;
    EnabledLoginItem loginItems;
    SettingsStore store(defaults, loginItems);
    SettingsWindow window(store, {}, PlatformDefaults::current().hotkey);
    PermissionsScene scene;
    PermissionsView *permissions = scene.makeView();
    window.view().setPermissionsPage(permissions);
    window.view().tabs().setCurrentIndex(tab);
    if (desktop) {
        window.view().showHotkeyState(desktop->route, desktop->status);
        window.view().setWindowRaiseLimit(desktop->windowRaiseLimit);
    }
    QEventLoop surveyed;
    QObject::connect(permissions, &PermissionsView::connectionsDrawn, &surveyed, &QEventLoop::quit);
    QTimer::singleShot(2'000, &surveyed, &QEventLoop::quit);
    window.present();
    if (tab == SettingsView::permissionsTab)
        surveyed.exec();
    QApplication::processEvents();
    if (auto *scroll = permissions->findChild<QScrollArea *>(); scroll && scrolled) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    return screenshots::save(onDesktop(window.grab(), window.windowTitle(), palette, dark),
                             screenshots::fileFor(folder, name, dark));
}

} // namespace
} // namespace pelorin

int main(int argc, char *argv[])
{
    using namespace pelorin;
    QApplication application(argc, argv);
    int exitCode = 0;
    const std::optional<QDir> output =
        screenshots::outputFolder(argc, argv, "settings_screenshots", exitCode);
    if (!output)
        return exitCode;
    const QDir &folder = *output;
    for (const auto &[tab, name] :
         {std::pair{int(SettingsView::generalTab), QStringLiteral("settings-general")},
          std::pair{int(SettingsView::permissionsTab), QStringLiteral("settings-permissions")},
          std::pair{int(SettingsView::aboutTab), QStringLiteral("settings-about")}}) {
        for (const bool dark : {false, true}) {
            if (!render(tab, name, dark, folder))
                return 1;
        }
    }
    for (const bool dark : {false, true}) {
        if (!render(SettingsView::permissionsTab, QStringLiteral("settings-permissions-data"), dark,
                    folder, true))
            return 1;
    }
    // sway: only its configuration binds a key; the line to copy, and a binding for the
    // running session on request.
    ConfiguredHotkeyService sway(ConfiguredHotkeyService::Compositor::sway,
                                 QStringLiteral("/usr/bin/pelorin"),
                                 QStringLiteral("/nonexistent"));
    const DesktopScene swayScene = sceneOf(sway);
    // GNOME 43: Pelorin asks before it adds its shortcut to GNOME's settings (an empty settings
    // file of the program's own: nothing of the user's is read or written), and its shell
    // extension is not enabled yet.
    QTemporaryDir gnomeHome;
    QProcessEnvironment gnomeSession = QProcessEnvironment::systemEnvironment();
    gnomeSession.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    gnomeSession.insert(QStringLiteral("XDG_CONFIG_HOME"), gnomeHome.path());
    GnomeKeybindingHotkeyService gnomeShortcut(QStringLiteral("/usr/bin/pelorin"), gnomeSession);
    GnomeShellWindowRaise gnomeRaise(QDBusConnection(QStringLiteral("none")));
    const DesktopScene gnomeScene =
        sceneOf(gnomeShortcut,
                QStringLiteral("On GNOME, the browser's window comes to the front through "
                               "Pelorin's GNOME Shell extension, which does not answer yet: run "
                               "\u201cgnome-extensions enable %1\u201d, then log out and in once.")
                    .arg(QLatin1String(GnomeShellWindowRaise::extensionUuid)));
    // KDE Plasma: held by KDE's global shortcuts.
    KGlobalAccelHotkeyService kde(QDBusConnection(QStringLiteral("none")));
    const DesktopScene kdeScene{kde.route(), {HotkeyStatus::State::live}, {}};
    for (const auto &[name, scene] :
         {std::pair{QStringLiteral("settings-general-sway"), &swayScene},
          std::pair{QStringLiteral("settings-general-gnome"), &gnomeScene},
          std::pair{QStringLiteral("settings-general-kde"), &kdeScene}}) {
        for (const bool dark : {false, true}) {
            if (!render(SettingsView::generalTab, name, dark, folder, false, scene))
                return 1;
        }
    }
    return 0;
}
