#include "platform/linux/x11/X11WindowActivation.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <xcb/shape.h>

namespace pelorin {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 sourcePager = 2; // a request on behalf of the user
constexpr quint32 stateAdd = 1;
constexpr int serverTimeDeadlineMilliseconds = 250;

// The values of a property as the server answered for it; none when the window has no such
// property or it is of another type.
template <typename Value>
std::vector<Value> valuesOf(const XcbPointer<xcb_get_property_reply_t> &reply, xcb_atom_t type)
{
    if (!reply || reply->type != type || reply->format != sizeof(Value) * 8)
        return {};
    const auto *values = static_cast<const Value *>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / int(sizeof(Value))};
}

} // namespace

X11WindowActivation::X11WindowActivation(X11Connection &connection)
    : connection_(connection)
{
    if (!connection_.isConnected())
        return;
    clock_ = xcb_generate_id(connection_.xcb());
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_.xcb(), XCB_COPY_FROM_PARENT, clock_, connection_.root(), -1, -1,
                      1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    // Asked now, so that the answer is in when a window's input shape is first set.
    xcb_prefetch_extension_data(connection_.xcb(), &xcb_shape_id);
    connection_.flush();
}

X11WindowActivation::~X11WindowActivation()
{
    // The connection may stay open for its other users: the window goes now.
    if (!connection_.isConnected())
        return;
    xcb_destroy_window(connection_.xcb(), clock_);
    connection_.flush();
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
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

void X11WindowActivation::keepOnAllDesktops(quintptr window)
{
    if (!connection_.isConnected() || window == 0)
        return;
    const auto target = xcb_window_t(window);
    // The property serves a window manager that reads it when it maps the window, the messages
    // one that manages it already.
    xcb_change_property(connection_.xcb(), XCB_PROP_MODE_REPLACE, target,
                        connection_.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    sendToRoot(target, connection_.atom("_NET_WM_DESKTOP"), allDesktops, sourcePager);
    sendToRoot(target, connection_.atom("_NET_WM_STATE"), stateAdd,
               connection_.atom("_NET_WM_STATE_STICKY"),
               connection_.atom("_NET_WM_STATE_SKIP_TASKBAR"));
    sendToRoot(target, connection_.atom("_NET_WM_STATE"), stateAdd,
               connection_.atom("_NET_WM_STATE_SKIP_PAGER"));
    connection_.flush();
}

bool X11WindowActivation::activate(quintptr window, bool insist)
{
    if (!connection_.isConnected() || window == 0)
        return true;
    // A window manager ignores a request for a window it has not mapped yet.
    const XcbPointer<xcb_get_window_attributes_reply_t> attributes =
        connection_.reply(xcb_get_window_attributes_reply,
                          xcb_get_window_attributes(connection_.xcb(), xcb_window_t(window)));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const xcb_timestamp_t now = serverTime();
    // No manager hears of a window that bypasses it: its client gives it the focus.
    const bool unmanaged = attributes->override_redirect != 0;
    if (!unmanaged)
        sendToRoot(xcb_window_t(window), connection_.atom("_NET_ACTIVE_WINDOW"), sourcePager, now,
                   0);
    if (insist || unmanaged) {
        // A client may give the focus to its own viewable window with a current time.
        const quint32 above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_.xcb(), xcb_window_t(window), XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), now);
    }
    connection_.flush();
    LOG_DEBUG(Log::panel(),
              QStringLiteral("activation requested window=0x%1 time=%2%3")
                  .arg(quint64(window), 0, 16)
                  .arg(now)
                  .arg(insist || unmanaged ? QStringLiteral(" (focus set)") : QString()));
    return true;
}

bool X11WindowActivation::isCompositing()
{
    if (!connection_.isConnected())
        return false;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(connection_.screenNumber());
    const XcbPointer<xcb_get_selection_owner_reply_t> reply =
        connection_.reply(xcb_get_selection_owner_reply,
                          xcb_get_selection_owner(connection_.xcb(), connection_.atom(selection)));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void X11WindowActivation::setInputArea(quintptr window, const QRect &area, qreal devicePixelRatio)
{
    if (!connection_.isConnected())
        return;
    const xcb_query_extension_reply_t *shape =
        xcb_get_extension_data(connection_.xcb(), &xcb_shape_id);
    if (!shape || !shape->present) {
        LOG_INFO(Log::panel(), QStringLiteral("no SHAPE extension: the whole panel takes clicks"));
        return;
    }
    const auto id = xcb_window_t(window);
    xcb_void_cookie_t cookie;
    if (area.isEmpty()) {
        // No input shape of its own: the window's bounding shape again.
        cookie = xcb_shape_mask_checked(connection_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id,
                                        0, 0, XCB_NONE);
    } else {
        const QRect native(
            QPoint(qRound(area.x() * devicePixelRatio), qRound(area.y() * devicePixelRatio)),
            QPoint(qRound((area.x() + area.width()) * devicePixelRatio) - 1,
                   qRound((area.y() + area.height()) * devicePixelRatio) - 1));
        const xcb_rectangle_t rectangle{qint16(native.x()), qint16(native.y()),
                                        quint16(native.width()), quint16(native.height())};
        cookie =
            xcb_shape_rectangles_checked(connection_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                         XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 1, &rectangle);
    }
    if (const XcbPointer<xcb_generic_error_t> error = connection_.check(cookie))
        LOG_ERROR(Log::panel(),
                  QStringLiteral("setting the panel's input shape failed (X error %1)")
                      .arg(error->error_code));
}

template <typename Value>
std::vector<Value> X11WindowActivation::property(xcb_window_t window, const char *name,
                                                 xcb_atom_t type, quint32 longest)
{
    return valuesOf<Value>(
        connection_.reply(xcb_get_property_reply,
                          xcb_get_property(connection_.xcb(), 0, window, connection_.atom(name),
                                           type, 0, longest)),
        type);
}

std::vector<CompositorWindow> X11WindowActivation::managedWindows()
{
    const std::vector<xcb_window_t> clients = property<xcb_window_t>(
        connection_.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 4096);
    const xcb_atom_t pidAtom = connection_.atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = connection_.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = connection_.atom("UTF8_STRING");
    // Every request first, then every reply: one wait on the server, not one per property.
    struct Requests {
        xcb_get_property_cookie_t pid, name, programClass;
    };
    std::vector<Requests> requests;
    requests.reserve(clients.size());
    for (const xcb_window_t client : clients) {
        xcb_connection_t *x = connection_.xcb();
        requests.push_back(
            {xcb_get_property(x, 0, client, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
             xcb_get_property(x, 0, client, nameAtom, utf8, 0, 1024),
             xcb_get_property(x, 0, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256)});
    }
    std::vector<CompositorWindow> windows;
    windows.reserve(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const std::vector<quint32> pid = valuesOf<quint32>(
            connection_.reply(xcb_get_property_reply, requests[i].pid), XCB_ATOM_CARDINAL);
        const std::vector<char> name =
            valuesOf<char>(connection_.reply(xcb_get_property_reply, requests[i].name), utf8);
        // WM_CLASS: the instance's name, then the class's, each ended by a NUL.
        const std::vector<char> programClass = valuesOf<char>(
            connection_.reply(xcb_get_property_reply, requests[i].programClass), XCB_ATOM_STRING);
        QStringList classNames;
        for (const QByteArray &part :
             QByteArray(programClass.data(), qsizetype(programClass.size())).split('\0')) {
            if (!part.isEmpty())
                classNames << QString::fromLatin1(part);
        }
        windows.push_back({clients[i], pid.empty() ? 0 : qint64(pid.front()),
                           QString::fromUtf8(name.data(), qsizetype(name.size())), classNames});
    }
    return windows;
}

bool X11WindowActivation::raise(const ActivatedWindow &window)
{
    if (!connection_.isConnected() || (!window.processID && !window.appID))
        return false;
    const std::optional<CompositorWindow> found = findActivatedWindow(managedWindows(), window);
    if (!found) {
        LOG_DEBUG(Log::panel(), QStringLiteral("no single window of %1 titled %2")
                                    .arg(describeBrowser(window), window.title));
        return false;
    }
    sendToRoot(xcb_window_t(found->id), connection_.atom("_NET_ACTIVE_WINDOW"), sourcePager,
               serverTime(), 0);
    connection_.flush();
    return true;
}

xcb_timestamp_t X11WindowActivation::serverTime()
{
    if (!connection_.isConnected())
        return XCB_CURRENT_TIME;
    // Appending nothing to a property is a change all the same: its notification carries the
    // server's time.
    const xcb_atom_t marker = connection_.atom("_PELORIN_TIME");
    xcb_change_property(connection_.xcb(), XCB_PROP_MODE_APPEND, clock_, marker, XCB_ATOM_STRING, 8,
                        0, nullptr);
    connection_.flush();
    const XcbEvent notification = connection_.waitForEvent(
        [this, marker](const xcb_generic_event_t &event) {
            const auto &change = reinterpret_cast<const xcb_property_notify_event_t &>(event);
            return (event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change.window == clock_ &&
                   change.atom == marker;
        },
        QDeadlineTimer(serverTimeDeadlineMilliseconds));
    return notification
               ? reinterpret_cast<const xcb_property_notify_event_t *>(notification.get())->time
               : xcb_timestamp_t(XCB_CURRENT_TIME);
}

} // namespace pelorin
