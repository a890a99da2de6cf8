#include "support/PanelFixture.h"

#include "core/browsers/FaviconService.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtConcurrent>

namespace pelorin::test {

namespace {

Tab tab(BrowserKind browser, qint64 window, qint64 index, const QString &title, const QString &url,
        std::optional<QString> account = std::nullopt)
{
    Tab result;
    result.browser = browser;
    result.windowIndex = window;
    result.tabIndex = index;
    result.title = title;
    result.url = url;
    result.accountHint = std::move(account);
    result.windowID = QString::number(100 + window);
    result.tabID = QString::number(1000 + window * 100 + index);
    return result;
}

// The tab in a state, as its browser reports it.
Tab active(Tab tab)
{
    tab.state.active = true;
    return tab;
}

Tab pinned(Tab tab)
{
    tab.state.pinned = true;
    return tab;
}

Tab audible(Tab tab)
{
    tab.state.audible = true;
    return tab;
}

Tab muted(Tab tab)
{
    tab.state.muted = true;
    return tab;
}

} // namespace

TabFetchResult PanelFixture::everydayTabs()
{
    const auto chrome = BrowserKind::chrome;
    const auto chromium = BrowserKind::chromium;
    const auto brave = BrowserKind::brave;
    const auto vivaldi = BrowserKind::vivaldi;
    const QString work = QStringLiteral("Work");
    const QString personal = QStringLiteral("ada@example.org");
    return {
        {
            active(tab(chrome, 1, 1, QStringLiteral("Pull requests · pelorin/pelorin"),
                       QStringLiteral("https://github.com/pelorin/pelorin/pulls"), work)),
            tab(chrome, 1, 2, QStringLiteral("Design review: result rows — Docs"),
                QStringLiteral("https://docs.example.com/document/d/1x8Qe/edit"), work),
            pinned(tab(chrome, 1, 3, QStringLiteral("Inbox (3) — Mail"),
                       QStringLiteral("https://mail.example.com/mail/u/0/#inbox"), work)),
            active(tab(chrome, 2, 1, QStringLiteral("Weekend hiking trails near Sintra"),
                       QStringLiteral("https://www.trails.example/portugal/sintra?season=winter"),
                       personal)),
            audible(tab(chrome, 2, 2, QStringLiteral("Lo-fi beats to study to — Radio"),
                        QStringLiteral("https://radio.example.com/lofi"), personal)),
            active(tab(chromium, 1, 1, QStringLiteral("QAbstractItemView Class | Qt Widgets 6.4"),
                       QStringLiteral("https://doc.qt.io/qt-6/qabstractitemview.html"))),
            tab(chromium, 1, 2, QStringLiteral("Debian 12 \"bookworm\" release notes"),
                QStringLiteral("https://www.debian.org/releases/bookworm/releasenotes")),
            muted(audible(tab(chromium, 1, 3, QStringLiteral("git-rebase Documentation"),
                              QStringLiteral("https://git-scm.com/docs/git-rebase")))),
            tab(brave, 1, 1, QStringLiteral("Rust by Example"),
                QStringLiteral("https://doc.rust-lang.org/rust-by-example/")),
            tab(brave, 1, 2,
                QStringLiteral("Extended grapheme clusters — Unicode® Standard Annex #29"),
                QStringLiteral("https://unicode.org/reports/tr29/#Grapheme_Cluster_Boundaries")),
            tab(vivaldi, 1, 1, QString(), QStringLiteral("http://localhost:8080/")),
            tab(vivaldi, 1, 2, QStringLiteral("Weather — Lisboa"),
                QStringLiteral("https://weather.example.net/pt/lisboa")),
        },
        {},
    };
}

QList<Tab> PanelFixture::manyTabs(qsizetype count)
{
    static const QStringList words{
        QStringLiteral("release"), QStringLiteral("notes"),    QStringLiteral("pull"),
        QStringLiteral("request"), QStringLiteral("review"),   QStringLiteral("inbox"),
        QStringLiteral("docs"),    QStringLiteral("planning"), QStringLiteral("budget"),
        QStringLiteral("issue"),   QStringLiteral("design"),   QStringLiteral("weather"),
        QStringLiteral("github"),  QStringLiteral("tracker"),  QStringLiteral("calendar")};
    QList<Tab> tabs;
    tabs.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString site = QStringLiteral("site%1.example.com").arg(i % 300);
        const QString title = words[i % words.size()] + u' ' + words[(i / 7) % words.size()] +
                              u' ' + words[(i / 31) % words.size()] + QStringLiteral(" #%1").arg(i);
        const BrowserKind browser = BrowserKind::allCases()[1 + i % 3];
        tabs.append(tab(browser, 1 + i / 20, 1 + i % 20, title,
                        QStringLiteral("https://") + site + QStringLiteral("/path/%1").arg(i),
                        i % 5 == 0 ? std::optional(QStringLiteral("Work")) : std::nullopt));
    }
    return tabs;
}

QList<TabFetchFailure> PanelFixture::twoFailures()
{
    return {
        {BrowserKind::edge,
         TabProviderError::notAuthorized(BrowserKind(BrowserKind::edge).bundleID())},
        {BrowserKind::opera,
         TabProviderError::scriptFailed(BrowserKind(BrowserKind::opera).bundleID(),
                                        QStringLiteral("The browser did not answer in time."))},
    };
}

QByteArray PanelFixture::faviconBytes(const QString &host)
{
    const size_t hash = qHash(host);
    const QColor color = QColor::fromHsv(int(hash % 360), 150, 200);
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(19);
    font.setBold(true);
    painter.setFont(font);
    const QString letter = host.startsWith(QStringLiteral("www.")) ? host.mid(4, 1) : host.left(1);
    painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, letter.toUpper());
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TabIcons::FaviconLookup PanelFixture::knownFavicons()
{
    return [](const Tab &tab) {
        const std::optional<QString> host = FaviconService::host(tab.url);
        return QtFuture::makeReadyFuture(host ? std::optional(faviconBytes(*host))
                                              : std::optional<QByteArray>());
    };
}

TabIcons::BrowserIconLookup PanelFixture::noBrowserIcons()
{
    return [](BrowserKind) { return QIcon(); };
}

QPalette PanelFixture::lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(239, 239, 242));
    palette.setColor(QPalette::WindowText, QColor(28, 28, 30));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Text, QColor(28, 28, 30));
    palette.setColor(QPalette::Button, QColor(239, 239, 242));
    palette.setColor(QPalette::ButtonText, QColor(28, 28, 30));
    palette.setColor(QPalette::Mid, QColor(190, 190, 196));
    palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(28, 28, 30, 110));
    return palette;
}

QPalette PanelFixture::darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 44));
    palette.setColor(QPalette::WindowText, QColor(236, 236, 240));
    palette.setColor(QPalette::Base, QColor(30, 30, 33));
    palette.setColor(QPalette::Text, QColor(236, 236, 240));
    palette.setColor(QPalette::Button, QColor(52, 52, 58));
    palette.setColor(QPalette::ButtonText, QColor(236, 236, 240));
    palette.setColor(QPalette::Mid, QColor(95, 95, 104));
    palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(236, 236, 240, 110));
    return palette;
}

} // namespace pelorin::test
