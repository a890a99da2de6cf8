// Renders the search panel offscreen with a fixture of tabs and writes PNGs of it in light and
// dark palettes: the panel while searching, the empty state, and the failures banner.
//   panel_screenshots OUTPUT_FOLDER
#include "core/search/SearchViewModel.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/SearchView.h"
#include "ui/TabIcons.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace pelorin {
namespace {

struct Shot {
    QString name;
    TabFetchResult tabs;
    QString query;
    qint64 selectedRow = 0;
};

// The panel over a plain desktop background with a soft shadow beneath it, as a compositing
// window manager shows it.
QImage onDesktop(const QPixmap &panel, bool dark)
{
    const int margin = 60;
    QImage image(panel.width() + 2 * margin, panel.height() + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient background(0, 0, image.width(), image.height());
    background.setColorAt(0, dark ? QColor(38, 50, 72) : QColor(170, 196, 228));
    background.setColorAt(1, dark ? QColor(22, 26, 38) : QColor(214, 200, 230));
    painter.fillRect(image.rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panelRect(margin, margin, panel.width(), panel.height());
    for (int spread = 18; spread > 0; spread -= 2) {
        QPainterPath shadow;
        shadow.addRoundedRect(panelRect.adjusted(-spread, -spread + 8, spread, spread + 8),
                              10 + spread, 10 + spread);
        painter.fillPath(shadow, QColor(0, 0, 0, dark ? 9 : 6));
    }
    painter.drawPixmap(margin, margin, panel);
    return image;
}

bool render(const Shot &shot, bool dark, const QDir &folder)
{
    QApplication::setPalette(dark ? test::PanelFixture::darkPalette()
                                  : test::PanelFixture::lightPalette());
    test::MemoryUserDefaults defaults;
    SearchViewModel viewModel(defaults);
    TabIcons icons(test::PanelFixture::knownFavicons(), test::PanelFixture::noBrowserIcons());
    SearchView view(viewModel, icons, {}, {});
    icons.request(shot.tabs.tabs);
    viewModel.load(shot.tabs);
    viewModel.setQuery(shot.query);
    viewModel.select(shot.selectedRow);
    view.show();
    QApplication::processEvents();
    const QString file = folder.filePath(
        shot.name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    if (!onDesktop(view.grab(), dark).save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace
} // namespace pelorin

int main(int argc, char *argv[])
{
    using namespace pelorin;
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    TabFetchResult withFailures = test::PanelFixture::everydayTabs();
    withFailures.failures = test::PanelFixture::twoFailures();
    const QList<Shot> shots{
        {QStringLiteral("panel"), test::PanelFixture::everydayTabs(), QStringLiteral("re"), 1},
        {QStringLiteral("empty"), {}, QString(), 0},
        {QStringLiteral("banner"), withFailures, QStringLiteral("work"), 0},
    };
    for (const Shot &shot : shots) {
        for (const bool dark : {false, true}) {
            if (!render(shot, dark, folder))
                return 1;
        }
    }
    return 0;
}
