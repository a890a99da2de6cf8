#include "core/search/SearchViewModel.h"
#include "support/FakeHost.h"
#include "support/MemoryUserDefaults.h"
#include "support/PanelFixture.h"
#include "ui/PanelColors.h"
#include "ui/SearchPanel.h"
#include "ui/SearchPanelController.h"
#include "ui/SearchView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The panel with the search view in it, drawn offscreen in either palette.
class PanelShadowTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        dark = GetParam();
        QApplication::setPalette(dark ? test::PanelFixture::darkPalette()
                                      : test::PanelFixture::lightPalette());
        view = new SearchView(viewModel, icons, {}, {});
        panel.setContent(view);
        viewModel.load(test::PanelFixture::everydayTabs());
    }
    void TearDown() override { QApplication::setPalette(QPalette()); }

    QImage drawn()
    {
        panel.show();
        QApplication::processEvents();
        return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    bool dark = false;
    test::MemoryUserDefaults defaults;
    SearchViewModel viewModel{defaults};
    TabIcons icons{test::PanelFixture::knownFavicons(), test::PanelFixture::noBrowserIcons()};
    SearchPanel panel;
    SearchView *view = nullptr;
};

TEST_P(PanelShadowTest, WithACompositorASoftTranslucentShadowSurroundsTheUnchangedContent)
{
    panel.setTranslucent(true);
    view->setOpaque(false);
    const int margin = SearchPanel::shadowMargin;
    const QRect content(margin, margin, 640, 420);
    EXPECT_EQ(panel.contentGeometry(), content);
    EXPECT_EQ(panel.size(), QSize(640 + 2 * margin, 420 + 2 * margin));
    EXPECT_TRUE(panel.mask().isEmpty());
    const QImage image = drawn();
    EXPECT_EQ(view->geometry(), content);

    // Straight down from the content's middle: black, translucent, fading out to nothing.
    const int x = content.center().x();
    int previous = 256;
    for (int y = content.bottom() + 1; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        EXPECT_EQ(pixel.rgb() & 0xFFFFFF, 0u) << y;
        EXPECT_LE(pixel.alpha(), previous) << y;
        previous = pixel.alpha();
    }
    const int belowEdge = image.pixelColor(x, content.bottom() + 2).alpha();
    EXPECT_GT(belowEdge, 40);
    EXPECT_LT(belowEdge, 200);
    EXPECT_LT(image.pixelColor(x, image.height() - 1).alpha(), 4);
    // The light comes from above: less shadow above the panel, and some at its sides.
    const int aboveEdge = image.pixelColor(x, content.top() - 2).alpha();
    EXPECT_GT(aboveEdge, 0);
    EXPECT_LT(aboveEdge, belowEdge);
    EXPECT_GT(image.pixelColor(content.left() - 2, content.center().y()).alpha(), 0);
    // Outside the content's rounded corner, inside its bounding box: shadow, not background.
    EXPECT_LT(image.pixelColor(content.topLeft()).alpha(), 120);

    // Inside, the view as it draws itself, its slightly translucent background included.
    const QColor background = PanelColors::from(view->palette()).background;
    const QColor inside = image.pixelColor(content.left() + 4, content.bottom() - 4);
    EXPECT_NEAR(inside.alpha(), background.alpha(), 2);
}

TEST_P(PanelShadowTest, OnADoubleScaleScreenTheShadowIsTheSameAtTwiceThePixels)
{
    const QImage single = SearchPanel::shadowImage(1.0, dark);
    const QImage twice = SearchPanel::shadowImage(2.0, dark);
    EXPECT_EQ(twice.size(), single.size() * 2);
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    const int margin = SearchPanel::shadowMargin;
    const QPoint below(margin + 320, margin + 420 + 6);
    EXPECT_NEAR(twice.pixelColor(below * 2).alpha(), single.pixelColor(below).alpha(), 6);
    // Nothing under the content, to its very edge.
    EXPECT_EQ(twice.pixelColor(QPoint(margin + 320, margin + 1) * 2).alpha(), 0);
}

TEST_P(PanelShadowTest, WithoutACompositorTheWindowIsTheContentWithAClearOpaqueEdge)
{
    panel.setTranslucent(false);
    view->setOpaque(true);
    EXPECT_EQ(panel.size(), QSize(640, 420));
    EXPECT_EQ(panel.contentGeometry(), QRect(0, 0, 640, 420));
    EXPECT_EQ(panel.mask(), SearchView::shape(QRect(0, 0, 640, 420)));
    const QImage image = drawn();

    // Everything the window shows is opaque: transparency would show black.
    const QRegion shown = panel.mask();
    for (const QRect &part : shown) {
        for (int y = part.top(); y <= part.bottom(); y += 3) {
            for (int x = part.left(); x <= part.right(); x += 3)
                ASSERT_EQ(image.pixelColor(x, y).alpha(), 255) << x << "," << y;
        }
    }
    // A solid line one pixel wide all round, well apart from the background and from black.
    const QColor edge = PanelColors::opaqueEdge(view->palette());
    QColor background = PanelColors::from(view->palette()).background;
    background.setAlpha(255);
    const struct {
        QPoint onEdge;
        QPoint inside;
    } sides[] = {
        {{320, 0}, {320, 1}},
        {{0, 210}, {1, 210}},
        {{639, 300}, {638, 300}},
        {{100, 419}, {100, 418}},
    };
    for (const auto &side : sides) {
        EXPECT_EQ(image.pixelColor(side.onEdge).rgb(), edge.rgb())
            << side.onEdge.x() << "," << side.onEdge.y();
        EXPECT_EQ(image.pixelColor(side.inside).rgb() & 0xFFFFFF, background.rgb() & 0xFFFFFF);
    }
    EXPECT_GE(std::abs(edge.lightness() - background.lightness()), 40);
    EXPECT_GE(edge.lightness(), 40);
    // Along the corners' curve too the outermost pixels are the edge's, not the background's.
    for (int y = 0; y < int(SearchView::cornerRadius); ++y) {
        int x = 0;
        while (!shown.contains(QPoint(x, y)))
            ++x;
        EXPECT_EQ(image.pixelColor(x, y).rgb(), edge.rgb()) << x << "," << y;
    }
}

TEST_P(PanelShadowTest, TheContentKeepsItsPlaceOnScreenWhenTheCompositorComesOrGoes)
{
    panel.setTranslucent(false);
    panel.moveContentTo(QPoint(300, 200));
    EXPECT_EQ(panel.pos(), QPoint(300, 200));
    panel.setTranslucent(true);
    EXPECT_EQ(panel.pos() + panel.contentGeometry().topLeft(), QPoint(300, 200));
    EXPECT_EQ(panel.pos(),
              QPoint(300 - SearchPanel::shadowMargin, 200 - SearchPanel::shadowMargin));
    panel.setTranslucent(false);
    EXPECT_EQ(panel.pos(), QPoint(300, 200));
}

INSTANTIATE_TEST_SUITE_P(Palettes, PanelShadowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "dark" : "light";
                         });

// A window system whose compositor the test turns on and off, and which records what the
// controller asks of it.
class ScriptedWindowSystem final : public WindowActivation {
public:
    void keepOnAllDesktops(quintptr) override {}
    bool activate(quintptr, bool = false) override { return true; }
    bool isCompositing() override { return compositing; }
    void setInputArea(quintptr window, const QRect &area, qreal) override
    {
        inputAreas.append({window, area});
    }

    bool compositing = true;
    QList<std::pair<quintptr, QRect>> inputAreas;
};

TEST(PanelPlacement, TheContentIsPlacedAsBeforeAndOnlyItTakesClicks)
{
    test::MemoryUserDefaults defaults;
    test::FakeWorkspace workspace;
    TabAggregator aggregator{workspace, {}};
    TabSession session{aggregator};
    ScriptedWindowSystem windowSystem;
    SearchPanelController controller({session, defaults, windowSystem,
                                      test::PanelFixture::knownFavicons(),
                                      test::PanelFixture::noBrowserIcons()});
    SearchPanel &panel = controller.panel();
    QList<SearchPanelController::Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    const std::optional<QPoint> origin =
        SearchPanelController::panelOrigin(screens, 0, QCursor::pos(), QSize(640, 420));
    ASSERT_TRUE(origin);

    for (const bool compositing : {true, false, true}) {
        SCOPED_TRACE(compositing);
        windowSystem.compositing = compositing;
        windowSystem.inputAreas.clear();
        controller.show();
        EXPECT_EQ(panel.hasShadow(), compositing);
        EXPECT_EQ(controller.view().isOpaque(), !compositing);
        EXPECT_EQ(controller.view().size(), QSize(640, 420));
        EXPECT_EQ(panel.pos() + panel.contentGeometry().topLeft(), *origin);
        ASSERT_EQ(windowSystem.inputAreas.size(), 1);
        EXPECT_EQ(windowSystem.inputAreas.front().first, quintptr(panel.winId()));
        EXPECT_EQ(windowSystem.inputAreas.front().second,
                  compositing ? panel.contentGeometry() : QRect());
        controller.hide();
    }
}

} // namespace
} // namespace pelorin
