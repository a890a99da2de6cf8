// Renders the tray icon's menu offscreen, open with "Settings…" under the pointer, and writes
// PNGs of it in light and dark palettes, on a piece of desktop below a panel with the tray.
//   tray_menu_screenshots OUTPUT_FOLDER
#include "ScreenshotFiles.h"
#include "core/PlatformDefaults.h"
#include "core/settings/MenuBarMenu.h"
#include "support/PanelFixture.h"
#include "ui/TrayMenu.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <cstdio>

namespace pelorin {
namespace {

const QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4")},
                       {QStringLiteral("CFBundleVersion"), QStringLiteral("57")},
                       {QStringLiteral("PelorinCommitHash"), QStringLiteral("9f2c1e0")}};

// The menu below the desktop's top panel, as a compositor shows a menu: a soft shadow under it.
QImage onDesktop(const QPixmap &menu, const QPalette &palette, bool dark)
{
    const int panelHeight = 28;
    const int margin = 36;
    const QSize menuSize = menu.deviceIndependentSize().toSize();
    QImage image = screenshots::desktop(
        QSize(menuSize.width() + 2 * margin + 120, menuSize.height() + panelHeight + margin), dark);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The panel with the tray icon the menu belongs to, at the right.
    const QRectF panel(0, 0, image.width(), panelHeight);
    painter.fillRect(panel, dark ? QColor(20, 20, 24) : QColor(236, 236, 240));
    const QRectF tray(image.width() - margin - 24, 4, 20, 20);
    painter.fillRect(tray.adjusted(-4, -4, 4, 4),
                     dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 24));
    painter.setPen(QPen(palette.color(QPalette::WindowText), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(tray.left() + 3, tray.top() + 3, 10, 10));
    painter.drawLine(QPointF(tray.left() + 12, tray.top() + 12),
                     QPointF(tray.right() - 3, tray.bottom() - 3));

    const QRectF frame(image.width() - margin - menuSize.width(), panelHeight, menuSize.width(),
                       menuSize.height());
    for (int spread = 10; spread > 0; spread -= 2) {
        QPainterPath shadow;
        shadow.addRoundedRect(frame.adjusted(-spread, -spread + 4, spread, spread + 4), spread,
                              spread);
        painter.fillPath(shadow, QColor(0, 0, 0, dark ? 14 : 9));
    }
    painter.drawPixmap(frame.topLeft(), menu);
    return image;
}

// The fixture's palette with the disabled roles a desktop's palette has: the title line is a
// disabled item.
QPalette menuPalette(bool dark)
{
    QPalette palette =
        dark ? test::PanelFixture::darkPalette() : test::PanelFixture::lightPalette();
    const QColor disabled = dark ? QColor(236, 236, 240, 110) : QColor(28, 28, 30, 110);
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

bool render(bool dark, const QDir &folder)
{
    const QPalette palette = menuPalette(dark);
    QApplication::setPalette(palette);
    MenuBarMenu model(info);
    TrayMenu menu(model);
    model.applyHotkey(PlatformDefaults::current().hotkey);
    menu.popup(QPoint(200, 40));
    if (!QTest::qWaitForWindowExposed(&menu))
        return false;
    // The pointer on "Settings…": the selected row's colours.
    menu.setActiveAction(menu.rowActions()[4]);
    QApplication::processEvents();
    const QImage shot = onDesktop(menu.grab(), palette, dark);
    menu.hide();
    return screenshots::save(shot, screenshots::fileFor(folder, QStringLiteral("tray-menu"), dark));
}

} // namespace
} // namespace pelorin

int main(int argc, char *argv[])
{
    using namespace pelorin;
    QApplication application(argc, argv);
    int exitCode = 0;
    const std::optional<QDir> folder =
        screenshots::outputFolder(argc, argv, "tray_menu_screenshots", exitCode);
    if (!folder)
        return exitCode;
    for (const bool dark : {false, true}) {
        if (!render(dark, *folder))
            return 1;
    }
    return 0;
}
