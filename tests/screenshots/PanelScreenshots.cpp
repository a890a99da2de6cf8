// Renders the search panel offscreen with a fixture of tabs and writes PNGs of it in light and
// dark palettes: the panel while searching, the empty state, the failures banner, the panel as an
// X server without a compositor shows it, and the rows' digits while Alt is held.
//   panel_screenshots OUTPUT_FOLDER
#include "ScreenshotFiles.h"
#include "core/search/SearchViewModel.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/ResultsList.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"
#include "ui/TabIcons.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <cstdio>

namespace pelorin {
namespace {

struct Shot {
    QString name;
    TabFetchResult tabs;
    QString query;
    qint64 selectedRow = 0;
    bool withoutCompositor = false;
    bool altHeld = false; // the rows' digits shown
};

// A plain desktop background, `margin` wider than the window on every side.
QImage desktop(QSize window, int margin, bool dark)
{
    return screenshots::desktop(window + QSize(2 * margin, 2 * margin), dark);
}

// The panel's window as a compositor shows it: blended, shadow and all, over the desktop.
QImage composited(const QPixmap &window, bool dark)
{
    const int margin = 28;
    QImage image = desktop(window.deviceIndependentSize().toSize(), margin, dark);
    QPainter painter(&image);
    painter.drawPixmap(margin, margin, window);
    return image;
}

// The panel's window as an X server without a compositor shows it: inside its shape every pixel
// as stored, its transparency ignored; the desktop outside.
QImage uncomposited(const QPixmap &window, const QRegion &shape, bool dark)
{
    const int margin = 60;
    QImage image = desktop(window.deviceIndependentSize().toSize(), margin, dark);
    QImage stored = window.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < stored.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(stored.scanLine(y));
        for (int x = 0; x < stored.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    QPainter painter(&image);
    painter.setClipRegion(shape.translated(margin, margin));
    painter.drawImage(margin, margin, stored);
    return image;
}

bool render(const Shot &shot, bool dark, const QDir &folder)
{
    QApplication::setPalette(dark ? test::PanelFixture::darkPalette()
                                  : test::PanelFixture::lightPalette());
    test::MemoryUserDefaults defaults;
    SearchViewModel viewModel(defaults);
    TabIcons icons(test::PanelFixture::knownFavicons(), test::PanelFixture::noBrowserIcons());
    SearchPanel panel;
    auto *view = new SearchView(viewModel, icons, {}, {});
    panel.setContent(view);
    icons.request(shot.tabs.tabs);
    viewModel.load(shot.tabs);
    viewModel.setQuery(shot.query);
    viewModel.select(shot.selectedRow);
    panel.setTranslucent(!shot.withoutCompositor);
    view->setOpaque(shot.withoutCompositor);
    view->resultsList().setDigitHints(shot.altHeld);
    panel.show();
    QApplication::processEvents();
    const QString file = screenshots::fileFor(folder, shot.name, dark);
    const QPixmap window = panel.grab();
    return screenshots::save(shot.withoutCompositor ? uncomposited(window, panel.mask(), dark)
                                                    : composited(window, dark),
                             file);
}

} // namespace
} // namespace pelorin

int main(int argc, char *argv[])
{
    using namespace pelorin;
    QApplication application(argc, argv);
    int exitCode = 0;
    const std::optional<QDir> folder =
        screenshots::outputFolder(argc, argv, "panel_screenshots", exitCode);
    if (!folder)
        return exitCode;
    TabFetchResult withFailures = test::PanelFixture::everydayTabs();
    withFailures.failures = test::PanelFixture::twoFailures();
    const QList<Shot> shots{
        {QStringLiteral("panel"), test::PanelFixture::everydayTabs(), QStringLiteral("re"), 1},
        {QStringLiteral("empty"), {}, QString(), 0},
        {QStringLiteral("banner"), withFailures, QStringLiteral("work"), 0},
        {QStringLiteral("panel-without-compositor"), test::PanelFixture::everydayTabs(),
         QStringLiteral("re"), 1, true},
        {QStringLiteral("panel-digits"), test::PanelFixture::everydayTabs(), QString(), 2, false,
         true},
        {QStringLiteral("panel-states"), test::PanelFixture::everydayTabs(), QString(), 0},
        {QStringLiteral("panel-audible"), test::PanelFixture::everydayTabs(),
         QStringLiteral("audible"), 0},
    };
    for (const Shot &shot : shots) {
        for (const bool dark : {false, true}) {
            if (!render(shot, dark, *folder))
                return 1;
        }
    }
    return 0;
}
