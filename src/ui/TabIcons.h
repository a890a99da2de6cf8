#pragma once

#include "core/BoundedCache.h"
#include "core/browsers/BrowserKind.h"
#include "core/browsers/Tab.h"
#include "core/host/ApplicationIcon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <functional>
#include <optional>

namespace pelorin {

// The icons of the result rows: a tab's favicon, else its browser's application icon, else the
// globe. The favicon source owns the answers; this keeps only their decoded images, asked for
// once per browser and site, and drops them when the source's answers change (its generation
// moves). Of those, it keeps the ones shown or asked for most recently, at most maxImages and
// maxImageBytes of pixels: the sites of the open tabs, not of every tab ever listed. An answer the
// source already knows is there before the first row is painted, so a row never shows the browser's
// icon first when its favicon is known. Main thread only.
class TabIcons final : public QObject {
    Q_OBJECT
public:
    // The favicon file's bytes for a tab, or nothing; may finish at once or later, on any
    // thread.
    using FaviconLookup = std::function<QFuture<std::optional<QByteArray>>(const Tab &)>;
    // The installed browser's application icon; a null icon when it is not installed.
    using BrowserIconLookup = std::function<QIcon(BrowserKind)>;
    // Grows whenever the favicon source forgot its answers; none: they never change.
    using FaviconGeneration = std::function<quint64()>;

    static constexpr int side = 22;
    static constexpr int fadeMilliseconds = 120;
    // 2,048 icons of 22 × 22 pixels are 4 MB; on a screen of twice the density, half as many.
    static constexpr qsizetype maxImages = 2'048;
    static constexpr qsizetype maxImageBytes = 4 * 1024 * 1024;

    TabIcons(FaviconLookup favicons, BrowserIconLookup browserIcons,
             FaviconGeneration faviconGeneration = {}, QObject *parent = nullptr);

    // The desktop's icon for an installed application; a null icon for none.
    static QIcon applicationIcon(const std::optional<ApplicationIcon> &icon);

    // Starts the lookups of every tab's favicon that is not known or asked for yet.
    void request(const QList<Tab> &tabs);

    // What a row of this tab draws, fitted into side × side, and the opacity to draw it with
    // (below 1 while a favicon that arrived late fades in).
    struct Icon {
        QPixmap pixmap;
        qreal opacity = 1.0;
        bool isFavicon = false;
    };
    Icon icon(const Tab &tab, qreal devicePixelRatio, const QColor &symbolColor);
    // True while a favicon is fading in: the view repaints until it is not.
    bool isFading() const;
    // How many sites' images are kept, and what their pixels weigh.
    qsizetype imageCount() const { return byKey_.size(); }
    qsizetype imageBytes() const { return byKey_.bytes(); }

signals:
    // A favicon arrived; rows showing a tab of that site repaint.
    void changed();

private:
    struct Favicon {
        QPixmap pixmap;        // null while asked for, or when there is none
        QElapsedTimer arrived; // invalid when it was known at once: no fade
    };

    static QString key(const Tab &tab);
    // Drops the decoded images when the source's answers changed since they were asked for.
    void followSource();
    void store(const QString &key, quint64 generation, const QImage &image, bool late);
    // The favicon bytes as an image fitted into the icon's square; null when undecodable.
    static QImage decode(const std::optional<QByteArray> &bytes, int pixels);
    QPixmap fallback(BrowserKind browser, qreal devicePixelRatio, const QColor &symbolColor);

    FaviconLookup favicons_;
    BrowserIconLookup browserIcons_;
    FaviconGeneration faviconGeneration_;
    quint64 sourceGeneration_ = 0;
    BoundedCache<QString, Favicon> byKey_{{maxImages, maxImageBytes}};
    QHash<QString, QPixmap> browserPixmaps_; // by raw value; null: not installed
    QPixmap globe_;
    QColor globeColor_;
    QElapsedTimer lastArrival_;
    quint64 generation_ = 0; // answers of lookups asked before the images were dropped are dropped
};

} // namespace pelorin
