#include "platform/linux/x11/X11WindowActivation.h"

#include "platform/linux/x11/X11Connection.h"
#include "support/XvfbServer.h"

#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <xcb/shape.h>

namespace pelorin {
namespace {

using test::XvfbServer;

// The program's own windows, on a connection of their own as the toolkit's would be. No window
// manager runs: what a window gets, it gets from the activation alone.
class Windows {
public:
    explicit Windows(const QString &display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Windows() { xcb_disconnect(connection_); }

    xcb_window_t create(bool bypassesManager, QRect geometry = QRect(10, 10, 100, 100))
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const quint32 overrideRedirect = bypassesManager ? 1 : 0;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, qint16(geometry.x()),
                          qint16(geometry.y()), quint16(geometry.width()),
                          quint16(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        sync();
        return window;
    }
    // The top-level window the pointer's clicks would go to at `point` of the screen.
    xcb_window_t windowAt(QPoint point)
    {
        xcb_warp_pointer(connection_, XCB_WINDOW_NONE, root_, 0, 0, 0, 0, qint16(point.x()),
                         qint16(point.y()));
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr),
            &std::free);
        return reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
    }
    // The rectangles of the window's input shape.
    std::vector<QRect> inputShape(xcb_window_t window)
    {
        std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
            xcb_shape_get_rectangles_reply(
                connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT),
                nullptr),
            &std::free);
        std::vector<QRect> rectangles;
        if (!reply)
            return rectangles;
        const xcb_rectangle_t *each = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            rectangles.emplace_back(each[i].x, each[i].y, each[i].width, each[i].height);
        return rectangles;
    }
    void map(xcb_window_t window)
    {
        xcb_map_window(connection_, window);
        sync();
    }
    xcb_window_t focus()
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr),
            &std::free);
        return reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    }
    void sync() { focus(); }

    // A managed top-level window of process `pid`, titled `title`, as a browser's would be;
    // `wmClass` is the instance's name and the class's, each ended by a NUL.
    xcb_window_t createOf(quint32 pid, const QByteArray &title, const QByteArray &wmClass = {})
    {
        const xcb_window_t window = create(false);
        if (!wmClass.isEmpty())
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                                XCB_ATOM_STRING, 8, quint32(wmClass.size()), wmClass.constData());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, quint32(title.size()), title.constData());
        return window;
    }
    // The window the manager says is active.
    xcb_window_t active()
    {
        const std::vector<xcb_window_t> windows = rootWindows("_NET_ACTIVE_WINDOW");
        return windows.empty() ? xcb_window_t(XCB_WINDOW_NONE) : windows.front();
    }
    // The windows the manager manages.
    std::vector<xcb_window_t> managed() { return rootWindows("_NET_CLIENT_LIST"); }

private:
    std::vector<xcb_window_t> rootWindows(const char *name)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, root_, atom(name), XCB_ATOM_WINDOW, 0, 64),
                nullptr),
            &std::free);
        if (!reply)
            return {};
        const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }
    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection_, xcb_intern_atom(connection_, 0, quint16(strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

public:
private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
};

TEST(X11WindowActivationTest, AWindowThatBypassesTheManagerTakesTheFocusItself)
{
    if (!XvfbServer::isAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    Windows windows(server.display());
    X11Connection connection(server.display());
    X11WindowActivation activation(connection);
    ASSERT_TRUE(activation.isConnected());

    // Not on screen yet: nothing is asked, the caller tries again.
    const xcb_window_t panel = windows.create(true);
    EXPECT_FALSE(activation.activate(panel));
    windows.map(panel);
    EXPECT_TRUE(activation.activate(panel));
    windows.sync();
    EXPECT_EQ(windows.focus(), panel);

    // A managed window is left to its manager's answer, here none, until the caller insists.
    const xcb_window_t managed = windows.create(false);
    windows.map(managed);
    EXPECT_TRUE(activation.activate(managed));
    windows.sync();
    EXPECT_EQ(windows.focus(), panel);
    EXPECT_TRUE(activation.activate(managed, true));
    windows.sync();
    EXPECT_EQ(windows.focus(), managed);
}

// The panel with a translucent margin: clicks there reach the window below it.
TEST(X11WindowActivationTest, TheInputAreaLetsClicksOutsideItThrough)
{
    if (!XvfbServer::isAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    Windows windows(server.display());
    X11Connection connection(server.display());
    X11WindowActivation activation(connection);

    const xcb_window_t below = windows.create(true, QRect(0, 0, 400, 300));
    const xcb_window_t panel = windows.create(true, QRect(50, 50, 200, 150));
    windows.map(below);
    windows.map(panel);
    const QPoint inMargin(55, 55);
    const QPoint inContent(150, 120);
    EXPECT_EQ(windows.windowAt(inMargin), panel);

    // Given in device-independent pixels of a window drawn at twice the scale.
    activation.setInputArea(panel, QRect(10, 10, 80, 55), 2.0);
    EXPECT_EQ(windows.inputShape(panel), (std::vector<QRect>{QRect(20, 20, 160, 110)}));
    EXPECT_EQ(windows.windowAt(inMargin), below);
    EXPECT_EQ(windows.windowAt(inContent), panel);
    EXPECT_EQ(windows.windowAt(QPoint(50 + 181, 120)), below);

    // Without a compositor the window is the content's size again, all of it taking clicks.
    activation.setInputArea(panel, QRect(), 1.0);
    EXPECT_EQ(windows.inputShape(panel), (std::vector<QRect>{QRect(0, 0, 200, 150)}));
    EXPECT_EQ(windows.windowAt(inMargin), panel);
}

// A browser asked to show a tab focuses its window; the desktop is asked too, for the window of
// that browser's process with the tab's title, under a real window manager.
TEST(X11WindowActivationTest, RaisesTheBrowsersWindowWithTheTabsTitle)
{
    if (!XvfbServer::isAvailable() || QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    manager.setProcessEnvironment(environment);
    manager.start(QStringLiteral("openbox"), {});
    ASSERT_TRUE(manager.waitForStarted());
    const auto stopManager = qScopeGuard([&] {
        manager.terminate();
        manager.waitForFinished();
    });
    Windows windows(server.display());
    X11Connection connection(server.display());
    X11WindowActivation activation(connection);

    const xcb_window_t news = windows.createOf(4242, "News - Chromium");
    const xcb_window_t mail = windows.createOf(4242, "Inbox (3) - Chromium");
    const xcb_window_t other = windows.createOf(777, "Inbox (3) - Other");
    // A browser in a sandbox, whose process numbers are the sandbox's, and another program with
    // the same number and titles.
    const QByteArray sandboxedClass("chromium-browser\0Org.chromium.Chromium\0", 40);
    const xcb_window_t sandboxedNews = windows.createOf(2, "News - Chromium", sandboxedClass);
    const xcb_window_t sandboxedMail = windows.createOf(2, "Inbox (3) - Chromium", sandboxedClass);
    const xcb_window_t unrelated =
        windows.createOf(2, "News - Chromium", QByteArray("other\0Other\0", 12));
    for (const xcb_window_t window : {news, mail, other, sandboxedNews, sandboxedMail, unrelated})
        windows.map(window);
    const auto activeBecomes = [&](xcb_window_t expected) {
        return QTest::qWaitFor([&] { return windows.active() == expected; }, 5'000);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.managed().size() == 6; }, 10'000))
        << "openbox manages the windows";

    EXPECT_TRUE(activation.raise({QStringLiteral("1"), QStringLiteral("News"), 4242}));
    EXPECT_TRUE(activeBecomes(news));
    EXPECT_TRUE(activation.raise({QStringLiteral("2"), QStringLiteral("Inbox (3)"), 4242}));
    EXPECT_TRUE(activeBecomes(mail));

    // Not retitled yet, or no such process: with several windows nothing is guessed.
    EXPECT_FALSE(activation.raise({QStringLiteral("3"), QStringLiteral("Weather"), 4242}));
    EXPECT_FALSE(activation.raise({QStringLiteral("1"), QStringLiteral("News"), 1}));
    EXPECT_FALSE(activation.raise({}));
    // The only window of its process is raised whatever its title says yet.
    EXPECT_TRUE(activation.raise({QStringLiteral("9"), QStringLiteral("Loading"), 777}));
    EXPECT_TRUE(activeBecomes(other));

    // By its application id, matched against WM_CLASS whatever its case; the process number
    // from inside the sandbox does not count.
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    EXPECT_TRUE(activation.raise({QStringLiteral("1"), QStringLiteral("Inbox (3)"), 2, chromium}));
    EXPECT_TRUE(activeBecomes(sandboxedMail));
    EXPECT_TRUE(
        activation.raise({QStringLiteral("2"), QStringLiteral("News"), std::nullopt, chromium}));
    EXPECT_TRUE(activeBecomes(sandboxedNews));
    EXPECT_FALSE(activation.raise({QStringLiteral("3"), QString(), std::nullopt, chromium}));
    EXPECT_FALSE(activation.raise({QStringLiteral("4"), QStringLiteral("News"), 4242,
                                   QStringLiteral("org.example.Missing")}));
}

} // namespace
} // namespace pelorin
