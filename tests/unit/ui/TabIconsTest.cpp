/*
 * Checks which picture TabIcons gives for a tab and when: favicon, browser icon or globe. Each
 * test builds TabIcons from a favicon lookup and a browser icon function, calls request() with
 * tabs to start the lookups, then reads the picture with icon(). Lookups answer through futures,
 * so PendingFavicons lets a test hold an answer back and give it later; after that the event loop
 * has to run before the result can be seen.
 */
#include "ui/TabIcons.h"
#include "support/PanelFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

Tab tabOf(BrowserKind browser, const QString &url)
{
    Tab tab;
    tab.browser = browser;
    tab.url = url;
    return tab;
}

// One plain colour, so a single pixel is enough to tell which source a picture came from.
QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QColor centreOf(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

// Favicon answers the test gives when it chooses, counted per lookup.
struct PendingFavicons {
    QList<std::shared_ptr<QPromise<std::optional<QByteArray>>>> promises;
    TabIcons::FaviconLookup lookup()
    {
        return [this](const Tab &) {
            auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
            promise->start();
            promises << promise;
            return promise->future();
        };
    }
    // std::nullopt is an answer too: it says there is no favicon, while a promise not yet answered
    // leaves the lookup open. The result must be added before finish(), as results added to a
    // finished promise are dropped.
    void answer(qsizetype index, std::optional<QByteArray> bytes)
    {
        promises[index]->addResult(bytes);
        promises[index]->finish();
    }
};

TEST(TabIcons, AKnownFaviconIsThereBeforeTheFirstPaint)
{
    TabIcons icons(test::PanelFixture::knownFavicons(),
                   [](BrowserKind) { return solidIcon(Qt::red); });
    const Tab tab = tabOf(BrowserKind::chromium, QStringLiteral("https://github.com/x"));
    // No events are processed between this call and icon(), so an answer that is ready has to be
    // used synchronously. Waiting for the event loop would show the red browser icon first.
    icons.request({tab});
    const TabIcons::Icon icon = icons.icon(tab, 1.0, Qt::gray);
    EXPECT_TRUE(icon.isFavicon);
    EXPECT_EQ(icon.opacity, 1.0); // known at once: no fade
    EXPECT_LE(icon.pixmap.width(), TabIcons::side);
}

TEST(TabIcons, FallsBackToTheBrowserIconThenTheGlobe)
{
    PendingFavicons favicons;
    const Tab chromium = tabOf(BrowserKind::chromium, QStringLiteral("https://a.example/"));
    const Tab brave = tabOf(BrowserKind::brave, QStringLiteral("https://b.example/"));
    const Tab local = tabOf(BrowserKind::chromium, QStringLiteral("file:///tmp/x.html"));
    TabIcons icons(favicons.lookup(), [](BrowserKind browser) {
        return browser == BrowserKind::chromium ? solidIcon(Qt::red) : QIcon();
    });
    // Four tabs but two lookups: the repeated chromium tab shares the first one, and the file URL
    // has no site to ask for. Answer 0 therefore belongs to a.example and answer 1 to b.example.
    icons.request({chromium, brave, local, chromium});
    EXPECT_EQ(favicons.promises.size(), 2) << "one lookup per site; none without a site";

    // Undecodable bytes and no bytes keep the fallbacks.
    favicons.answer(0, QByteArray("not an image"));
    favicons.answer(1, std::nullopt);
    QApplication::processEvents();
    TabIcons::Icon icon = icons.icon(chromium, 1.0, Qt::gray);
    EXPECT_FALSE(icon.isFavicon);
    EXPECT_EQ(centreOf(icon.pixmap), QColor(Qt::red));
    // The function above returns a null QIcon for brave, so the last fallback is reached.
    icon = icons.icon(brave, 1.0, QColor(Qt::blue));
    EXPECT_FALSE(icon.isFavicon);
    EXPECT_FALSE(icon.pixmap.isNull()) << "the globe, in the colour asked for";
}

TEST(TabIcons, ALateFaviconFadesInAndAStaleOneIsDropped)
{
    PendingFavicons favicons;
    // Stands for the state of the favicon source. TabIcons reads it through the lambda, so raising
    // it here is all it takes to make earlier answers outdated.
    quint64 sourceGeneration = 0;
    TabIcons icons(favicons.lookup(), test::PanelFixture::noBrowserIcons(),
                   [&sourceGeneration] { return sourceGeneration; });
    QSignalSpy changed(&icons, &TabIcons::changed);
    const Tab tab = tabOf(BrowserKind::chromium, QStringLiteral("https://a.example/"));
    icons.request({tab});
    favicons.answer(0, test::PanelFixture::faviconBytes(QStringLiteral("a.example")));
    // Waits for the signal instead of a fixed time, and stops the test if it never comes. The fade
    // has then just begun, so the opacity below is still under 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 1; }));
    const TabIcons::Icon arrived = icons.icon(tab, 1.0, Qt::gray);
    EXPECT_TRUE(arrived.isFavicon);
    EXPECT_LT(arrived.opacity, 1.0);
    EXPECT_TRUE(icons.isFading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.isFading(); }));
    EXPECT_EQ(icons.icon(tab, 1.0, Qt::gray).opacity, 1.0);

    // Once the source forgot its answers, the answer of a lookup asked before is not stored,
    // and the images made from the old answers are gone.
    const Tab other = tabOf(BrowserKind::chromium, QStringLiteral("https://b.example/"));
    icons.request({other});
    // Raised between question and answer: the lookup for b.example was asked at generation 0 and
    // is answered at generation 1.
    ++sourceGeneration;
    favicons.answer(1, test::PanelFixture::faviconBytes(QStringLiteral("b.example")));
    // Gives the late answer the chance to arrive; without it the check for no favicon would pass
    // for the wrong reason.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(icons.icon(other, 1.0, Qt::gray).isFavicon);
    EXPECT_FALSE(icons.icon(tab, 1.0, Qt::gray).isFavicon) << "forgotten until asked again";
    icons.request({tab});
    // a.example, b.example, then a.example once more make 3.
    EXPECT_EQ(favicons.promises.size(), 3) << "asked again after the source forgot";
}

TEST(TabIcons, AFaviconKeepsItsAspectRatio)
{
    QImage wide(64, 16, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    // The lambda copies the bytes, so it has to be made after save() has filled them.
    TabIcons icons([bytes](const Tab &) { return QtFuture::makeReadyFuture(std::optional(bytes)); },
                   test::PanelFixture::noBrowserIcons());
    const Tab tab = tabOf(BrowserKind::chromium, QStringLiteral("https://wide.example/"));
    icons.request({tab});
    const QPixmap pixmap = icons.icon(tab, 1.0, Qt::gray).pixmap;
    EXPECT_EQ(pixmap.width(), TabIcons::side);
    // The image is 64 by 16, four times as wide as high, so the longer side becomes TabIcons::side
    // and the height a quarter of it. The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(pixmap.height(), TabIcons::side / 4.0, 0.5);
}

} // namespace
} // namespace pelorin
