#include "support/BridgedChromium.h"
#include "support/CtlProcess.h"
#include "support/HeadlessGnomeShell.h"
#include "support/HeadlessKWin.h"
#include "support/HeadlessSway.h"
#include "support/MutterKeyboard.h"
#include "support/UnprivilegedRerun.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pelorin {
namespace {

using test::UnprivilegedRerun;

// A window as the compositor lists it.
struct View {
    QString name;
    qint64 pid = 0;
    bool focused = false;
};

// A headless Wayland desktop as the test drives it: its windows, its focus, its keyboard.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool start() = 0;
    virtual QString errorString() const = 0;
    // The variables of a session on this desktop, with an absolute WAYLAND_DISPLAY so that
    // clients keep a runtime folder of their own.
    virtual QProcessEnvironment session() const = 0;
    virtual QList<View> views() = 0;
    // Gives the keyboard to the window titled `name`, as a click would.
    virtual bool focus(const QString &name) = 0;
    // Types `text`, or presses `key` ("Return", "Escape").
    virtual bool type(const QString &text) = 0;
    virtual bool press(const QString &key) = 0;
    // What the desktop printed, for a failure message.
    virtual QByteArray log() const { return {}; }
};

bool run(const QString &program, const QStringList &arguments,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(10'000) && process.exitCode() == 0;
}

class SwayDesktop final : public Desktop {
public:
    static bool isAvailable()
    {
        return test::HeadlessSway::isAvailable() &&
               !QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty();
    }
    ~SwayDesktop() override
    {
        keyboard_.kill();
        keyboard_.waitForFinished();
    }
    bool start() override
    {
        if (!sway_.start())
            return false;
        // A held virtual keyboard: each new one loses its first key.
        keyboard_.setProcessEnvironment(sway_.clientEnvironment());
        keyboard_.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
        return keyboard_.waitForStarted();
    }
    QString errorString() const override { return sway_.errorString(); }
    QProcessEnvironment session() const override
    {
        QProcessEnvironment environment = sway_.clientEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                           sway_.runtimeDir() + u'/' + sway_.waylandDisplay());
        return environment;
    }
    QList<View> views() override
    {
        QList<View> found;
        const std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.value(QStringLiteral("pid")).toInteger() > 0)
                found << View{node.value(QStringLiteral("name")).toString(),
                              node.value(QStringLiteral("pid")).toInteger(),
                              node.value(QStringLiteral("focused")).toBool()};
            for (const char *children : {"nodes", "floating_nodes"}) {
                for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                    walk(child.toObject());
            }
        };
        walk(sway_.tree());
        return found;
    }
    bool focus(const QString &name) override
    {
        const std::function<std::optional<qint64>(const QJsonObject &)> find =
            [&](const QJsonObject &node) -> std::optional<qint64> {
            if (node.value(QStringLiteral("name")).toString() == name &&
                node.value(QStringLiteral("pid")).toInteger() > 0)
                return node.value(QStringLiteral("id")).toInteger();
            for (const char *children : {"nodes", "floating_nodes"}) {
                for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
                    if (const auto id = find(child.toObject()))
                        return id;
                }
            }
            return std::nullopt;
        };
        const std::optional<qint64> id = find(sway_.tree());
        return id && sway_.command("[con_id=" + QByteArray::number(*id) + "] focus");
    }
    bool type(const QString &text) override
    {
        return run(QStringLiteral("wtype"), {text}, sway_.clientEnvironment());
    }
    bool press(const QString &key) override
    {
        return run(QStringLiteral("wtype"), {QStringLiteral("-k"), key}, sway_.clientEnvironment());
    }

private:
    test::HeadlessSway sway_;
    QProcess keyboard_;
};

class KWinDesktop final : public Desktop {
public:
    static bool isAvailable() { return test::HeadlessKWin::isAvailable(); }
    bool start() override { return kwin_.start(); }
    std::optional<QString> evaluate(const QString &expression)
    {
        return kwin_.evaluate(expression);
    }
    QString errorString() const override { return kwin_.errorString(); }
    QProcessEnvironment session() const override
    {
        QProcessEnvironment environment = kwin_.clientEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                           kwin_.runtimeDir() + u'/' + kwin_.waylandDisplay());
        return environment;
    }
    QList<View> views() override
    {
        const std::optional<QString> listed = kwin_.evaluate(QStringLiteral(
            "workspace.clientList().map(function (c) { return {name: String(c.caption), "
            "pid: c.pid, focused: workspace.activeClient === c}; })"));
        QList<View> found;
        for (const QJsonValue &value :
             QJsonDocument::fromJson(listed.value_or(QString()).toUtf8()).array()) {
            const QJsonObject client = value.toObject();
            found << View{client.value(QStringLiteral("name")).toString(),
                          client.value(QStringLiteral("pid")).toInteger(),
                          client.value(QStringLiteral("focused")).toBool()};
        }
        return found;
    }
    bool focus(const QString &name) override
    {
        const QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
        return kwin_
                   .evaluate(QStringLiteral("workspace.clientList().some(function (c) { "
                                            "if (String(c.caption) !== %1[0]) return false; "
                                            "workspace.activeClient = c; return true; })")
                                 .arg(literal))
                   .value_or(QString()) == u"true";
    }
    bool type(const QString &text) override
    {
        return run(QStringLiteral(KWIN_FAKE_TYPE), {text}, session());
    }
    bool press(const QString &key) override
    {
        return run(QStringLiteral(KWIN_FAKE_TYPE), {QStringLiteral("--key"), key}, session());
    }

private:
    test::HeadlessKWin kwin_;
};

// GNOME Shell with our extension, which brings the browser's window to the front. The tests'
// own extension lists the windows and moves the focus; mutter's remote desktop types.
class GnomeDesktop final : public Desktop {
public:
    static bool isAvailable() { return test::HeadlessGnomeShell::isAvailable(); }
    bool start() override
    {
        if (!shell_.start())
            return false;
        keyboard_ = std::make_unique<test::MutterKeyboard>(shell_.sessionBus());
        if (keyboard_->start())
            return true;
        error_ = keyboard_->errorString();
        return false;
    }
    QString errorString() const override
    {
        return error_.isEmpty() ? shell_.errorString() : error_;
    }
    QProcessEnvironment session() const override { return shell_.clientEnvironment(); }
    QList<View> views() override
    {
        QList<View> found;
        for (const test::ShellWindow &window :
             shell_.windows().value_or(QList<test::ShellWindow>()))
            found << View{window.title, window.processID, window.focused};
        return found;
    }
    bool focus(const QString &name) override { return shell_.focus(name); }
    bool type(const QString &text) override { return keyboard_->type(text); }
    bool press(const QString &key) override
    {
        if (key == u"Return")
            return keyboard_->press(test::MutterKeyboard::returnKey);
        if (key == u"Escape")
            return keyboard_->press(test::MutterKeyboard::escapeKey);
        return false;
    }
    QByteArray log() const override { return shell_.log(); }

private:
    test::HeadlessGnomeShell shell_{{{QStringLiteral(PELORIN_GNOME_SHELL_EXTENSION_UUID),
                                      QStringLiteral(PELORIN_GNOME_SHELL_EXTENSION)}}};
    std::unique_ptr<test::MutterKeyboard> keyboard_;
    QString error_;
};

// Pelorin as a native client of a real compositor, headless, in front of a headful Chromium
// on Wayland with our extension: the panel summoned by `pelorin --toggle`, the command a
// desktop's own shortcut runs, and driven by the compositor's keyboard.
class WaylandPanelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            app.waitForFinished(5'000);
            appOutput += app.readAll();
        }
        if (HasFailure()) {
            std::fprintf(stderr, "pelorin's log:\n%s\n", appOutput.constData());
            if (desktop)
                std::fprintf(stderr, "the desktop's log:\n%s\n", desktop->log().constData());
        }
        if (browser)
            browser->chromium().stop();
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

    std::optional<View> panel()
    {
        for (const View &view : desktop->views()) {
            if (view.pid == app.processId() && view.name == u"Pelorin")
                return view;
        }
        return std::nullopt;
    }
    bool panelHasTheKeyboard()
    {
        const std::optional<View> shown = panel();
        return shown && shown->focused;
    }
    QString focusedName()
    {
        for (const View &view : desktop->views()) {
            if (view.focused)
                return view.name;
        }
        return {};
    }
    static bool toggle() { return run(QStringLiteral(PELORIN_APP), {QStringLiteral("--toggle")}); }

    // The whole switch on `desktop`: toggle, type, Enter, the browser's window in front; the
    // ways the panel hides; the application started again.
    void switchesTabsOn(std::unique_ptr<Desktop> started)
    {
        desktop = std::move(started);
        ASSERT_TRUE(desktop->start()) << desktop->errorString().toStdString();
        const QProcessEnvironment session = desktop->session();
        for (const QString &name : session.keys()) {
            if (name != u"XDG_RUNTIME_DIR") // the browser's bridge keeps its own
                environment.set(name.toUtf8().constData(), session.value(name).toUtf8());
        }
        environment.set("XDG_CONFIG_HOME", config.path().toUtf8());
        environment.unset("DISPLAY");
        // The application picks its platform itself, as on a user's desktop.
        environment.unset("QT_QPA_PLATFORM");
        browser = std::make_unique<test::BridgedChromium>(QStringLiteral(PELORIN_BRIDGE),
                                                          QStringLiteral(PELORIN_EXTENSION));
        browser->chromium().setHeadless(false);

        ASSERT_TRUE(browser->start({QStringLiteral("--ozone-platform=wayland")}, true,
                                   page(QStringLiteral("Alpha window"))));
        ASSERT_TRUE(browser->waitForBridge());
        const auto opened = browser->bridge().openWindow(browser->firstSocket(),
                                                         page(QStringLiteral("Beta window")));
        ASSERT_TRUE(std::holds_alternative<BrowserBridge::Opened>(opened));
        ASSERT_TRUE(waitUntil([&] { return focusedName().contains(u"Beta window"); }))
            << focusedName().toStdString();

        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(PELORIN_APP), {QStringLiteral("--verbose")});
        ASSERT_TRUE(
            waitUntil([&] { return timesLogged(QStringLiteral("refresh done tabs=2")) > 0; }));

        // `--toggle` over the focused browser: a native panel with the keyboard at once.
        ASSERT_TRUE(toggle());
        ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); }))
            << focusedName().toStdString();

        // Typing narrows the list to the Alpha tab; Enter switches to it, hides the panel, and
        // the compositor focuses the Alpha window.
        const QString scrolledToTop = QStringLiteral("scrollTo idx=0");
        const qsizetype scrollsBefore = timesLogged(scrolledToTop);
        ASSERT_TRUE(desktop->type(QStringLiteral("alpha")));
        ASSERT_TRUE(waitUntil([&] { return timesLogged(scrolledToTop) >= scrollsBefore + 5; }));
        ASSERT_TRUE(desktop->press(QStringLiteral("Return")));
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
        QString beta;
        ASSERT_TRUE(waitUntil([&] {
            for (const View &view : desktop->views()) {
                if (view.name.contains(u"Beta window"))
                    beta = view.name;
            }
            return !beta.isEmpty() && desktop->focus(beta);
        }));
        EXPECT_TRUE(waitUntil([&] { return !panel().has_value(); }));
        ASSERT_TRUE(toggle());
        ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); }));
        ASSERT_TRUE(desktop->press(QStringLiteral("Escape")));
        EXPECT_TRUE(waitUntil([&] { return !panel().has_value(); }));

        // Started again from the application menu, with no tray and no window of its own
        // shown, it opens its settings: there is nothing else to see.
        ASSERT_TRUE(run(QStringLiteral(PELORIN_APP), {}));
        EXPECT_TRUE(waitUntil([&] { return focusedName() == u"Pelorin \u2014 Settings"; }))
            << focusedName().toStdString();
    }

    // Compositors refuse to run as root: the test runs again as nobody, and this is its result.
    static void runUnprivileged() { UnprivilegedRerun::reportCurrentTest(180'000); }

    std::unique_ptr<Desktop> desktop;
    QTemporaryDir config;
    test::ScopedEnvironment environment;
    std::unique_ptr<test::BridgedChromium> browser;
    QProcess app;
    QByteArray appOutput;
};

TEST_F(WaylandPanelTest, Sway)
{
    if (!test::HeadlessChromium::isAvailable() || !SwayDesktop::isAvailable())
        GTEST_SKIP() << "needs chromium, sway and wtype";
    if (UnprivilegedRerun::isNeeded())
        return runUnprivileged();
    switchesTabsOn(std::make_unique<SwayDesktop>());
}

TEST_F(WaylandPanelTest, KWin)
{
    if (!test::HeadlessChromium::isAvailable() || !KWinDesktop::isAvailable())
        GTEST_SKIP() << "needs chromium and kwin_wayland";
    if (UnprivilegedRerun::isNeeded())
        return runUnprivileged();
    auto owned = std::make_unique<KWinDesktop>();
    KWinDesktop &kwin = *owned;
    switchesTabsOn(std::move(owned));
    if (HasFatalFailure())
        return;

    // What a Wayland client cannot ask for, KWin was told: the panel stays out of the task bar,
    // the pager and the window switcher, above other windows, on every desktop.
    ASSERT_TRUE(toggle());
    ASSERT_TRUE(waitUntil([&] { return panelHasTheKeyboard(); }));
    const QString kept =
        QStringLiteral(
            "workspace.clientList().some(function (c) { return c.pid === %1 && "
            "String(c.caption) === 'Pelorin' && c.skipTaskbar && c.skipPager && c.skipSwitcher && "
            "c.keepAbove && c.onAllDesktops; })")
            .arg(app.processId());
    EXPECT_TRUE(waitUntil([&] { return kwin.evaluate(kept).value_or(QString()) == u"true"; }));
}

TEST_F(WaylandPanelTest, GnomeShell)
{
    if (!test::HeadlessChromium::isAvailable() || !GnomeDesktop::isAvailable())
        GTEST_SKIP() << "needs chromium, gnome-shell and dbus-daemon";
    // GNOME Shell runs as root too; the browser and the application run as on the other
    // desktops, as an ordinary user.
    if (UnprivilegedRerun::isNeeded())
        return runUnprivileged();
    switchesTabsOn(std::make_unique<GnomeDesktop>());
}

} // namespace
} // namespace pelorin
