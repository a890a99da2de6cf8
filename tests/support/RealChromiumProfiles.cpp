#include "support/RealChromiumProfiles.h"

#include "support/ChromiumDatabaseWriter.h"
#include "support/DevToolsClient.h"
#include "support/HeadlessChromium.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QTest>
#include <QUrl>

namespace pelorin::test {

namespace {

QString &lastError()
{
    static QString error;
    return error;
}

QByteArray page(const QString &title, const QString &icon)
{
    return QStringLiteral("<!doctype html><html><head><title>%1</title>"
                          "<link rel=\"icon\" href=\"%2\"></head><body>%1</body></html>")
        .arg(title, icon)
        .toUtf8();
}

// The title of each page.
QString titleOf(const QString &url)
{
    if (url.startsWith(QStringLiteral("http://beta.test/")))
        return QStringLiteral("Beta");
    return url.endsWith(QStringLiteral("/other")) ? QStringLiteral("Alpha other")
                                                  : QStringLiteral("Alpha");
}

// The icon each page links to.
QString iconPath(const QString &url)
{
    if (url.startsWith(QStringLiteral("http://beta.test/")))
        return QStringLiteral("/blue.png");
    return url.endsWith(QStringLiteral("/other")) ? QStringLiteral("/green.png")
                                                  : QStringLiteral("/red.png");
}

} // namespace

QStringList RealChromiumProfiles::defaultProfileURLs()
{
    return {QStringLiteral("http://alpha.test/"), QStringLiteral("http://alpha.test/other"),
            QStringLiteral("http://beta.test/")};
}

QStringList RealChromiumProfiles::profile1URLs()
{
    return {QStringLiteral("http://beta.test/one"), QStringLiteral("http://beta.test/two")};
}

const RealChromiumProfiles *RealChromiumProfiles::shared()
{
    static RealChromiumProfiles *const profiles = [] {
        auto *created = new RealChromiumProfiles;
        if (!HeadlessChromium::isAvailable()) {
            lastError() = QStringLiteral("Chromium is not installed");
        } else if (created->create(lastError())) {
            return created;
        }
        delete created;
        return static_cast<RealChromiumProfiles *>(nullptr);
    }();
    return profiles;
}

QString RealChromiumProfiles::error()
{
    return lastError();
}

bool RealChromiumProfiles::create(QString &error)
{
    TestHttpServer server;
    if (!server.listen()) {
        error = QStringLiteral("the test server did not start");
        return false;
    }
    const QByteArray png = "image/png";
    const QByteArray html = "text/html";
    // The root page's icon is large, so Chromium stores several sizes of it; another page of the
    // same host has a wider icon of another colour, which must not win.
    for (const QString &url : defaultProfileURLs() + profile1URLs()) {
        const QUrl parsed(url);
        server.serve(parsed.host(), parsed.path(), html, page(titleOf(url), iconPath(url)));
    }
    server.serve(QStringLiteral("alpha.test"), QStringLiteral("/red.png"), png,
                 solidPNG(64, 0xff0000));
    server.serve(QStringLiteral("alpha.test"), QStringLiteral("/green.png"), png,
                 solidPNG(128, 0x00ff00));
    server.serve(QStringLiteral("beta.test"), QStringLiteral("/blue.png"), png,
                 solidPNG(16, 0x0000ff));

    if (!dir_.isValid() || !QDir().mkpath(chromeDir())) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    return browse(QStringLiteral("Default"), defaultProfileURLs(), server.port(), error) &&
           browse(QStringLiteral("Profile 1"), profile1URLs(), server.port(), error);
}

bool RealChromiumProfiles::browse(const QString &profileDirectory, const QStringList &urls,
                                  quint16 port, QString &error)
{
    ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", configHome().toUtf8());
    environment.set("HOME", home().toUtf8());

    HeadlessChromium chromium;
    const QStringList arguments{
        QStringLiteral("--profile-directory=") + profileDirectory,
        QStringLiteral("--host-resolver-rules=MAP alpha.test:80 127.0.0.1:%1, MAP beta.test:80 "
                       "127.0.0.1:%1")
            .arg(port)};
    if (!chromium.start(arguments, chromeDir())) {
        error = chromium.errorString();
        return false;
    }
    DevToolsClient devTools;
    if (!devTools.connectTo(chromium.devToolsPort(), chromium.devToolsBrowserPath())) {
        error = QStringLiteral("no DevTools connection");
        return false;
    }
    for (const QString &url : urls) {
        if (!devTools.call(QStringLiteral("Target.createTarget"), {{"url", url}})) {
            error = QStringLiteral("Target.createTarget failed for ") + url;
            return false;
        }
        // The page has its title once it committed, which the browser records as a visit; it
        // has its icon's URL once the browser handed the icon, or the page's mapping to one it
        // already had, to its history backend. Waiting for the server's requests instead leaves
        // both on their way: a second page of a host does not even fetch the icon again.
        const QUrl parsed(url);
        const QString icon = QStringLiteral("http://") + parsed.host() + iconPath(url);
        const bool loaded = QTest::qWaitFor(
            [&] {
                const std::optional<QJsonArray> targets =
                    DevToolsClient::listTargets(chromium.devToolsPort());
                if (!targets)
                    return false;
                for (const QJsonValue &target : *targets) {
                    if (target[QStringLiteral("url")].toString() == url &&
                        target[QStringLiteral("title")].toString() == titleOf(url) &&
                        target[QStringLiteral("faviconUrl")].toString() == icon) {
                        return true;
                    }
                }
                return false;
            },
            30'000);
        if (!loaded) {
            error =
                QStringLiteral("Chromium did not load ") + url + QStringLiteral(" and its icon");
            return false;
        }
    }
    // Quit cleanly, so the history backend commits everything it was handed.
    devTools.send(QStringLiteral("Browser.close"));
    // The event loop must run for the message to leave and for the exit to be noticed.
    if (!QTest::qWaitFor([&] { return !chromium.isRunning(); }, 30'000)) {
        error = QStringLiteral("Chromium did not quit after Browser.close");
        return false;
    }
    return true;
}

} // namespace pelorin::test
