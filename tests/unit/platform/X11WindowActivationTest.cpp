#include "platform/linux/x11/X11WindowActivation.h"

#include "platform/linux/x11/X11Connection.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>
#include <memory>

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

    xcb_window_t create(bool bypassesManager)
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const quint32 overrideRedirect = bypassesManager ? 1 : 0;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 10, 10, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        sync();
        return window;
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

} // namespace
} // namespace pelorin
