#include "support/BridgedChromium.h"
#include "support/CtlProcess.h"
#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using test::CtlRun;

// Chromium with windows on a real X display managed by openbox: focus and raising only happen
// there, and a second profile opens in the running browser only when it has a display.
class DesktopBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable() || !test::XvfbServer::isAvailable())
            GTEST_SKIP() << "needs chromium and Xvfb";
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        environment.set("DISPLAY", xvfb.display().toUtf8());
        windowManager.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(windowManager.waitForStarted());
        browser.chromium().setHeadless(false);
    }

    void TearDown() override
    {
        browser.chromium().stop();
        windowManager.terminate();
        windowManager.waitForFinished();
    }

    static CtlRun ctl(const QStringList &arguments)
    {
        return test::runProgram(QStringLiteral(PELORIN_CTL), arguments);
    }

    static QString activeWindowName()
    {
        return QString::fromUtf8(
            test::runProgram(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"})
                .out.trimmed());
    }

    static QString page(const QString &title)
    {
        return QStringLiteral("data:text/html;charset=utf-8,<title>") + title +
               QStringLiteral("</title>");
    }

    static bool waitUntil(const std::function<bool()> &condition)
    {
        const QDeadlineTimer deadline(20'000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    test::XvfbServer xvfb;
    test::ScopedEnvironment environment;
    QProcess windowManager;
    test::BridgedChromium browser{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_EXTENSION)};
};

TEST_F(DesktopBrowserTest, ActivateBringsTheTabsWindowToTheFront)
{
    ASSERT_TRUE(browser.start({}, true, page(QStringLiteral("Alpha window"))));
    ASSERT_TRUE(browser.waitForBridge());
    const QString socket = browser.firstSocket();
    const auto opened = browser.bridge().openWindow(socket, page(QStringLiteral("Beta window")));
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
    ASSERT_TRUE(waitUntil([] { return activeWindowName().contains(u"Beta window"); }))
        << activeWindowName().toStdString();

    const CtlRun tabs = ctl({QStringLiteral("tabs"), QStringLiteral("--json")});
    ASSERT_EQ(tabs.exitCode, 0) << tabs.err.toStdString();
    const QJsonArray listed = tabs.json().object().value("tabs").toArray();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].toObject().value("title").toString(), QStringLiteral("Beta window"))
        << "the focused window is listed first";
    const QString alpha = listed[1].toObject().value("id").toString();

    const CtlRun activated = ctl({QStringLiteral("activate"), alpha});
    ASSERT_EQ(activated.exitCode, 0) << activated.err.toStdString();
    EXPECT_TRUE(waitUntil([] { return activeWindowName().contains(u"Alpha window"); }))
        << activeWindowName().toStdString();
    const QString artifacts = QStringLiteral(PELORIN_ARTIFACTS);
    QDir().mkpath(artifacts);
    test::runProgram(QStringLiteral("import"),
                     {"-window", "root", artifacts + QStringLiteral("/activated-window.png")});

    const QJsonArray after = ctl({QStringLiteral("tabs"), QStringLiteral("--json")})
                                 .json()
                                 .object()
                                 .value("tabs")
                                 .toArray();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].toObject().value("id").toString(), alpha) << "front to back by focus";
}

TEST_F(DesktopBrowserTest, TabsOfEveryProfileAreListed)
{
    ASSERT_TRUE(browser.start({QStringLiteral("--profile-directory=Default")}, true,
                              page(QStringLiteral("Work profile"))));
    ASSERT_TRUE(browser.waitForBridge());

    // A second start with another profile hands over to the running browser, which opens a
    // window for that profile with the extension loaded there too.
    QStringList arguments = test::HeadlessChromium::standardArguments(false);
    arguments << QStringLiteral("--user-data-dir=") + browser.chromium().userDataDir()
              << QStringLiteral("--load-extension=") + QStringLiteral(PELORIN_EXTENSION)
              << QStringLiteral("--profile-directory=Profile 1")
              << page(QStringLiteral("Home profile"));
    test::runProgram(QString::fromLatin1(test::HeadlessChromium::executable), arguments);
    ASSERT_TRUE(browser.waitForBridge(2));

    QSet<QString> titles;
    ASSERT_TRUE(waitUntil([&] {
        titles.clear();
        const QJsonArray tabs = ctl({QStringLiteral("tabs"), QStringLiteral("--json")})
                                    .json()
                                    .object()
                                    .value("tabs")
                                    .toArray();
        for (const QJsonValue &tab : tabs)
            titles.insert(tab.toObject().value("title").toString());
        return titles.contains(QStringLiteral("Work profile")) &&
               titles.contains(QStringLiteral("Home profile"));
    })) << QStringList(titles.begin(), titles.end()).join(u", ").toStdString();
}

} // namespace
} // namespace pelorin
