#include "ui/TabIcons.h"

#include "core/browsers/FaviconService.h"
#include "ui/SymbolIcons.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace pelorin {

TabIcons::TabIcons(FaviconLookup favicons, BrowserIconLookup browserIcons,
                   FaviconGeneration faviconGeneration, QObject *parent)
    : QObject(parent)
    , favicons_(std::move(favicons))
    , browserIcons_(std::move(browserIcons))
    , faviconGeneration_(std::move(faviconGeneration))
    , sourceGeneration_(faviconGeneration_ ? faviconGeneration_() : 0)
{
}

void TabIcons::followSource()
{
    if (!faviconGeneration_)
        return;
    const quint64 current = faviconGeneration_();
    if (current == sourceGeneration_)
        return;
    sourceGeneration_ = current;
    ++generation_;
    byKey_.clear();
}

QIcon TabIcons::applicationIcon(const std::optional<ApplicationIcon> &icon)
{
    if (!icon || icon->name.isEmpty())
        return {};
    return icon->isPath() ? QIcon(icon->name) : QIcon::fromTheme(icon->name);
}

QString TabIcons::key(const Tab &tab)
{
    // The favicon source answers per browser and site, so tabs of one site share one lookup.
    const std::optional<QString> host = FaviconService::host(tab.url);
    return host ? tab.browser.rawValue() + u'|' + *host : QString();
}

QImage TabIcons::decode(const std::optional<QByteArray> &bytes, int pixels)
{
    if (!bytes || bytes->isEmpty())
        return {};
    QImage image = QImage::fromData(*bytes);
    if (image.isNull())
        return {};
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void TabIcons::request(const QList<Tab> &tabs)
{
    if (!favicons_)
        return;
    followSource();
    const int pixels = int(std::ceil(side * qGuiApp->devicePixelRatio()));
    for (const Tab &tab : tabs) {
        const QString tabKey = key(tab);
        if (tabKey.isEmpty() || byKey_.contains(tabKey))
            continue;
        byKey_.insert(tabKey, Favicon{});
        QFuture<std::optional<QByteArray>> answer = favicons_(tab);
        if (answer.isFinished()) {
            store(tabKey, generation_, decode(answer.result(), pixels), false);
            continue;
        }
        // Decoded where the answer arrives; only the small image crosses to the main thread,
        // through the application object, which outlives this one.
        answer.then(QtFuture::Launch::Sync,
                    [self = QPointer<TabIcons>(this), tabKey, generation = generation_,
                     pixels](const std::optional<QByteArray> &bytes) {
                        QImage image = decode(bytes, pixels);
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [self, tabKey, generation, image = std::move(image)] {
                                if (self)
                                    self->store(tabKey, generation, image, true);
                            },
                            Qt::QueuedConnection);
                    });
    }
}

void TabIcons::store(const QString &tabKey, quint64 generation, const QImage &image, bool late)
{
    if (generation != generation_)
        return;
    const auto found = byKey_.find(tabKey);
    if (found == byKey_.end() || image.isNull())
        return;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(qGuiApp->devicePixelRatio());
    found->pixmap = pixmap;
    if (late) {
        found->arrived.start();
        lastArrival_.start();
        emit changed();
    }
}

bool TabIcons::isFading() const
{
    return lastArrival_.isValid() && lastArrival_.elapsed() < fadeMilliseconds;
}

TabIcons::Icon TabIcons::icon(const Tab &tab, qreal devicePixelRatio, const QColor &symbolColor)
{
    followSource();
    if (const auto found = byKey_.constFind(key(tab));
        found != byKey_.cend() && !found->pixmap.isNull()) {
        qreal opacity = 1.0;
        if (found->arrived.isValid())
            opacity = std::min<qreal>(1.0, qreal(found->arrived.elapsed()) / fadeMilliseconds);
        return {found->pixmap, opacity, true};
    }
    return {fallback(tab.browser, devicePixelRatio, symbolColor), 1.0, false};
}

QPixmap TabIcons::fallback(BrowserKind browser, qreal devicePixelRatio, const QColor &symbolColor)
{
    auto found = browserPixmaps_.find(browser.rawValue());
    if (found == browserPixmaps_.end()) {
        const QIcon icon = browserIcons_ ? browserIcons_(browser) : QIcon();
        QPixmap pixmap =
            icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side), devicePixelRatio);
        found = browserPixmaps_.insert(browser.rawValue(), pixmap);
    }
    if (!found->isNull())
        return *found;
    if (globe_.isNull() || globeColor_ != symbolColor) {
        globe_ = SymbolIcons::tinted(QStringLiteral("globe"), QSize(side, side), symbolColor,
                                     devicePixelRatio);
        globeColor_ = symbolColor;
    }
    return globe_;
}

} // namespace pelorin
