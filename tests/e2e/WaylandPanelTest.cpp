#include "support/BridgedChromium.h"
#include "support/CtlProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace pelorin {
namespace {

// A window as the compositor lists it.
struct View {
    qint64 id = 0;
    QString name;
    QString appID;
    qint64 pid = 0;
    bool focused = false;
};

// sway, headless, as the session's compositor: the panel, a headful Chromium with our extension
// and the typing all run as its native clients.
class SwaySession {
public:
    static bool isAvailable()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty();
    }

    bool start()
    {
        if (!runtime_.isValid())
            return false;
        QFile config(runtime_.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("output HEADLESS-1 resolution 1280x800\n");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        sway_.setProcessEnvironment(environment);
        sway_.setProcessChannelMode(QProcess::MergedChannels);
        sway_.start(QStringLiteral("sway"), {QStringLiteral("-c"), config.fileName()});
        const QDeadlineTimer deadline(20'000);
        while (!deadline.hasExpired() && sway_.state() != QProcess::NotRunning) {
            const QStringList sockets =
                QDir(runtime_.path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            if (!sockets.isEmpty() &&
                QFile::exists(runtime_.filePath(QStringLiteral("wayland-1")))) {
                ipcSocket_ = runtime_.filePath(sockets.first());
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    ~SwaySession()
    {
        sway_.terminate();
        if (!sway_.waitForFinished(5'000))
            sway_.kill();
    }

    // Absolute, so clients with a runtime folder of their own still find the compositor.
    QString waylandDisplay() const { return runtime_.filePath(QStringLiteral("wayland-1")); }
    QString ipcSocket() const { return ipcSocket_; }
    QByteArray log() { return sway_.readAll(); }

    QByteArray message(const QStringList &arguments) const
    {
        return test::runProgram(QStringLiteral("swaymsg"),
                                QStringList{QStringLiteral("-s"), ipcSocket_} + arguments)
            .out;
    }

    QList<View> views() const
    {
        QList<View> found;
        const std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.contains(QStringLiteral("pid")) &&
                node.value(QStringLiteral("pid")).toInteger() > 0)
                found << View{node.value(QStringLiteral("id")).toInteger(),
                              node.value(QStringLiteral("name")).toString(),
                              node.value(QStringLiteral("app_id")).toString(),
                              node.value(QStringLiteral("pid")).toInteger(),
                              node.value(QStringLiteral("focused")).toBool()};
            for (const char *children : {"nodes", "floating_nodes"}) {
                for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                    walk(child.toObject());
            }
        };
        walk(QJsonDocument::fromJson(message({QStringLiteral("-t"), QStringLiteral("get_tree")}))
                 .object());
        return found;
    }

    std::optional<View> focused() const
    {
        for (const View &view : views()) {
            if (view.focused)
                return view;
        }
        return std::nullopt;
    }

private:
    QTemporaryDir runtime_;
    QProcess sway_;
    QString ipcSocket_;
};

class WaylandPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HeadlessChromium::isAvailable() || !SwaySession::isAvailable())
            GTEST_SKIP() << "needs chromium, sway and wtype";
        if (::getuid() == 0)
            GTEST_SKIP() << "sway runs as a session's user, not as root: run through "
                            "run-as-session-user.sh";
        ASSERT_TRUE(sway.start()) << sway.log().toStdString();
        environment.set("WAYLAND_DISPLAY", sway.waylandDisplay().toUtf8());
        environment.set("SWAYSOCK", sway.ipcSocket().toUtf8());
        environment.set("XDG_CONFIG_HOME", config.path().toUtf8());
        environment.unset("DISPLAY");
        // The test runner chooses the offscreen platform for widget tests; the application
        // under test picks its platform itself, as on a user's desktop.
        environment.unset("QT_QPA_PLATFORM");
        browser.chromium().setHeadless(false);
        // A held virtual keyboard: each new one loses its first key.
        keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
        ASSERT_TRUE(keyboard.waitForStarted());
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            app.waitForFinished(5'000);
            appOutput += app.readAll();
        }
        if (HasFailure())
            std::fprintf(stderr, "pelorin's log:\n%s\n", appOutput.constData());
        browser.chromium().stop();
        keyboard.kill();
        keyboard.waitForFinished();
    }

    static QString page(const QString &title)
    {
        return QStringLiteral("data:text/html;charset=utf-8,<title>") + title +
               QStringLiteral("</title>");
    }

    bool waitUntil(const std::function<bool()> &condition, int milliseconds = 20'000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            if (app.state() != QProcess::NotRunning) {
                app.waitForReadyRead(50);
                appOutput += app.readAll();
            } else {
                QThread::msleep(50);
            }
        }
        return true;
    }
    qsizetype timesLogged(const QString &text) const
    {
        return QString::fromUtf8(appOutput).count(text);
    }

    std::optional<View> panel() const
    {
        for (const View &view : sway.views()) {
            if (view.pid == app.processId() && view.name == u"Pelorin")
                return view;
        }
        return std::nullopt;
    }
    bool panelHasTheKeyboard() const
    {
        const std::optional<View> shown = panel();
        return shown && shown->focused;
    }
    QString focusedName() const
    {
        const std::optional<View> view = sway.focused();
        return view ? view->name : QString();
    }

    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(10'000) && process.exitCode() == 0;
    }
    static bool toggle() { return run(QStringLiteral(PELORIN_APP), {QStringLiteral("--toggle")}); }
    static bool type(const QStringList &arguments)
    {
        return run(QStringLiteral("wtype"), arguments);
    }

    SwaySession sway;
    QTemporaryDir config;
    test::ScopedEnvironment environment;
    QProcess keyboard;
    QProcess app;
    QByteArray appOutput;
    test::BridgedChromium browser{QStringLiteral(PELORIN_BRIDGE),
                                  QStringLiteral(PELORIN_EXTENSION)};
};

TEST_F(WaylandPanelTest, ToggleShowsAFocusedPanelThatTakesTypingAndSwitchesTabs)
{
    ASSERT_TRUE(browser.start({QStringLiteral("--ozone-platform=wayland")}, true,
                              page(QStringLiteral("Alpha window"))));
    ASSERT_TRUE(browser.waitForBridge());
    const auto opened =
        browser.bridge().openWindow(browser.firstSocket(), page(QStringLiteral("Beta window")));
    ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
    ASSERT_TRUE(waitUntil([&] { return focusedName().contains(u"Beta window"); }))
        << focusedName().toStdString();

    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")});
    ASSERT_TRUE(waitUntil([&] { return timesLogged(QStringLiteral("refresh done tabs=2")) > 0; }));

    // `--toggle` over the focused browser: the panel is mapped as a native window that has the
    // keyboard at once.
    ASSERT_TRUE(toggle());
    ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); })) << focusedName().toStdString();

    // Typing narrows the list to the Alpha tab; Enter switches to it, hides the panel, and the
    // compositor focuses the Alpha window.
    const QString scrolledToTop = QStringLiteral("scrollTo idx=0");
    const qsizetype scrollsBefore = timesLogged(scrolledToTop);
    ASSERT_TRUE(type({QStringLiteral("alpha")}));
    ASSERT_TRUE(waitUntil([&] { return timesLogged(scrolledToTop) >= scrollsBefore + 5; }));
    ASSERT_TRUE(type({QStringLiteral("-k"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return !panel().has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return focusedName().contains(u"Alpha window"); }))
        << focusedName().toStdString();

    // `--toggle` twice shows and hides; each showing has the keyboard again.
    ASSERT_TRUE(toggle());
    ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); }));
    ASSERT_TRUE(toggle());
    EXPECT_TRUE(waitUntil([&] { return !panel().has_value(); }));

    // Another window taking the focus hides it, and Escape does.
    ASSERT_TRUE(toggle());
    ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); }));
    std::optional<View> beta;
    for (const View &view : sway.views()) {
        if (view.name.contains(u"Beta window"))
            beta = view;
    }
    ASSERT_TRUE(beta.has_value());
    sway.message({QStringLiteral("[con_id=%1] focus").arg(beta->id)});
    EXPECT_TRUE(waitUntil([&] { return !panel().has_value(); }));
    ASSERT_TRUE(toggle());
    ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); }));
    ASSERT_TRUE(type({QStringLiteral("-k"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return !panel().has_value(); }));

    // Started again from the application menu, with no window of its own shown, it opens its
    // settings: without a tray there is nothing else to see.
    ASSERT_TRUE(run(QStringLiteral(PELORIN_APP), {}));
    EXPECT_TRUE(waitUntil([&] { return focusedName() == u"Pelorin \u2014 Settings"; }))
        << focusedName().toStdString();
}

} // namespace
} // namespace pelorin
