#include "ui/TabIcons.h"

#include "core/browsers/FaviconService.h"
#include "ui/SymbolIcons.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace pelorin {

namespace {

// An entry's weight: its pixels, and the key and bookkeeping of one asked for and not answered.
qsizetype weightOf(const QString &key, const QPixmap &pixmap)
{
    constexpr qsizetype entryOverhead = 128;
    return key.size() * qsizetype(sizeof(QChar)) + entryOverhead +
           qsizetype(pixmap.width()) * pixmap.height() * (pixmap.depth() / 8);
}

} // namespace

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
        // A site already known or asked for counts as used again.
        if (tabKey.isEmpty() || byKey_.find(tabKey))
            continue;
        byKey_.insert(tabKey, Favicon{}, weightOf(tabKey, {}));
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
    // Forgotten meanwhile (the source moved on, or the site was pushed out by newer ones): the
    // answer is dropped, and asked for again when the site comes back.
    if (generation != generation_ || !byKey_.contains(tabKey) || image.isNull())
        return;
    Favicon favicon;
    favicon.pixmap = QPixmap::fromImage(image);
    favicon.pixmap.setDevicePixelRatio(qGuiApp->devicePixelRatio());
    if (late) {
        favicon.arrived.start();
        lastArrival_.start();
    }
    const qsizetype weight = weightOf(tabKey, favicon.pixmap);
    byKey_.insert(tabKey, std::move(favicon), weight);
    if (late)
        emit changed();
}

bool TabIcons::isFading() const
{
    return lastArrival_.isValid() && lastArrival_.elapsed() < fadeMilliseconds;
}

TabIcons::Icon TabIcons::icon(const Tab &tab, qreal devicePixelRatio, const QColor &symbolColor)
{
    followSource();
    if (const Favicon *found = byKey_.find(key(tab)); found && !found->pixmap.isNull()) {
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
