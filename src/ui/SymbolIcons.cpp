#include "ui/SymbolIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace pelorin::SymbolIcons {

namespace {

QString drawingPath(const QString &symbolName)
{
    return QStringLiteral(":/symbols/") + symbolName + QStringLiteral(".svg");
}

} // namespace

QString themeIconName(const QString &symbolName)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        // The tray's: its own drawing is outlined, so that it reads on light and dark panels.
        {QStringLiteral("magnifyingglass.tray"), QStringLiteral("edit-find")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("xmark.circle"), QStringLiteral("application-exit")},
        {QStringLiteral("globe"), QStringLiteral("applications-internet")},
        {QStringLiteral("safari"), QStringLiteral("web-browser")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        // A tab's states: symbolic (one-colour) icons, which take the row's colour like the
        // drawings do.
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("pin.fill"), QStringLiteral("view-pin-symbolic")},
        {QStringLiteral("circle.fill"), QStringLiteral("media-record-symbolic")},
    };
    return table.value(symbolName);
}

QIcon icon(const QString &symbolName)
{
    const QString name = themeIconName(symbolName);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return hasDrawing(symbolName) ? QIcon(drawingPath(symbolName)) : QIcon();
}

QIcon menuIcon(const QString &symbolName, const QPalette &palette, int side)
{
    const QString name = themeIconName(symbolName);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    if (!hasDrawing(symbolName))
        return {};
    const struct {
        QIcon::Mode mode;
        QColor color;
    } looks[] = {
        {QIcon::Normal, palette.color(QPalette::Active, QPalette::Text)},
        {QIcon::Active, palette.color(QPalette::Active, QPalette::HighlightedText)},
        {QIcon::Selected, palette.color(QPalette::Active, QPalette::HighlightedText)},
        {QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::Text)},
    };
    QIcon icon;
    for (const auto &look : looks) {
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(tinted(symbolName, QSize(side, side), look.color, ratio), look.mode);
    }
    return icon;
}

bool hasDrawing(const QString &symbolName)
{
    return QFile::exists(drawingPath(symbolName));
}

QPixmap tintedSymbolic(const QString &symbolName, QSize size, const QColor &color,
                       qreal devicePixelRatio)
{
    const QString name = themeIconName(symbolName);
    if (!name.endsWith(QLatin1StringView("-symbolic")) || !QIcon::hasThemeIcon(name))
        return tinted(symbolName, size, color, devicePixelRatio);
    QPixmap pixmap = QIcon::fromTheme(name).pixmap(size, devicePixelRatio);
    if (pixmap.isNull())
        return tinted(symbolName, size, color, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(pixmap.size()) / pixmap.devicePixelRatio()),
                     color);
    return pixmap;
}

QPixmap tinted(const QString &symbolName, QSize size, const QColor &color, qreal devicePixelRatio)
{
    QSvgRenderer renderer(drawingPath(symbolName));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF drawn = QSizeF(renderer.defaultSize()).scaled(size, Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF((size.width() - drawn.width()) / 2,
                                             (size.height() - drawn.height()) / 2),
                                     drawn));
    // The drawing's shape in the one colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return pixmap;
}

} // namespace pelorin::SymbolIcons
