#include "platform/linux/x11/X11WindowActivation.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace pelorin {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 sourcePager = 2; // a request on behalf of the user
constexpr quint32 stateAdd = 1;
constexpr int serverTimeDeadlineMilliseconds = 250;

} // namespace

X11WindowActivation::X11WindowActivation(const QString &displayName)
{
    const QByteArray display =
        displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    if (display.isEmpty())
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    connection_ = connection;
    root_ = screens.data->root;
    screenNumber_ = screenNumber;
    clock_ = xcb_generate_id(connection_);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, clock_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_flush(connection_);
}

X11WindowActivation::~X11WindowActivation()
{
    if (!connection_)
        return;
    xcb_destroy_window(connection_, clock_);
    xcb_disconnect(connection_);
}

xcb_atom_t X11WindowActivation::atom(const char *name)
{
    const QByteArray key(name);
    if (const auto found = atoms_.constFind(key); found != atoms_.cend())
        return *found;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_.insert(key, value);
    return value;
}

void X11WindowActivation::sendToRoot(xcb_window_t window, xcb_atom_t type, quint32 d0, quint32 d1,
                                     quint32 d2)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

void X11WindowActivation::keepOnAllDesktops(quintptr window)
{
    if (!connection_ || window == 0)
        return;
    const auto target = xcb_window_t(window);
    // The property serves a window manager that reads it when it maps the window, the messages
    // one that manages it already.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, target, atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    sendToRoot(target, atom("_NET_WM_DESKTOP"), allDesktops, sourcePager);
    sendToRoot(target, atom("_NET_WM_STATE"), stateAdd, atom("_NET_WM_STATE_STICKY"),
               atom("_NET_WM_STATE_SKIP_TASKBAR"));
    sendToRoot(target, atom("_NET_WM_STATE"), stateAdd, atom("_NET_WM_STATE_SKIP_PAGER"));
    xcb_flush(connection_);
}

bool X11WindowActivation::activate(quintptr window, bool insist)
{
    if (!connection_ || window == 0)
        return true;
    // A window manager ignores a request for a window it has not mapped yet.
    const xcb_get_window_attributes_cookie_t cookie =
        xcb_get_window_attributes(connection_, xcb_window_t(window));
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection_, cookie, nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const xcb_timestamp_t now = serverTime();
    // No manager hears of a window that bypasses it: its client gives it the focus.
    const bool unmanaged = attributes->override_redirect != 0;
    if (!unmanaged)
        sendToRoot(xcb_window_t(window), atom("_NET_ACTIVE_WINDOW"), sourcePager, now, 0);
    if (insist || unmanaged) {
        // A client may give the focus to its own viewable window with a current time.
        const quint32 above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, xcb_window_t(window), XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), now);
    }
    xcb_flush(connection_);
    LOG_DEBUG(Log::panel(),
              QStringLiteral("activation requested window=0x%1 time=%2%3")
                  .arg(quint64(window), 0, 16)
                  .arg(now)
                  .arg(insist || unmanaged ? QStringLiteral(" (focus set)") : QString()));
    return true;
}

bool X11WindowActivation::isCompositing()
{
    if (!connection_)
        return false;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber_);
    const xcb_get_selection_owner_cookie_t cookie =
        xcb_get_selection_owner(connection_, atom(selection.constData()));
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection_, cookie, nullptr), &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

xcb_timestamp_t X11WindowActivation::serverTime()
{
    if (!connection_)
        return XCB_CURRENT_TIME;
    // Appending nothing to a property is a change all the same: its notification carries the
    // server's time.
    const xcb_atom_t marker = atom("_PELORIN_TIME");
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clock_, marker, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(connection_);
    const QDeadlineTimer deadline(serverTimeDeadlineMilliseconds);
    while (!deadline.hasExpired()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
            const bool ours =
                (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t *>(event)->window == clock_;
            const xcb_timestamp_t time =
                ours ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
            std::free(event);
            if (ours)
                return time;
        }
        if (xcb_connection_has_error(connection_))
            break;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return XCB_CURRENT_TIME;
}

} // namespace pelorin
