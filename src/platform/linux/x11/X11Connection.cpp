#include "platform/linux/x11/X11Connection.h"

#include "core/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <climits>
#include <poll.h>
#include <utility>

namespace pelorin {

namespace {

constexpr quint8 sentEventBit = 0x80;

} // namespace

X11Connection::Subscription::Subscription(Subscription &&other) noexcept
    : connection_(std::move(other.connection_))
    , id_(std::exchange(other.id_, 0))
{
    other.connection_.clear();
}

X11Connection::Subscription &X11Connection::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        reset();
        connection_ = std::move(other.connection_);
        other.connection_.clear();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void X11Connection::Subscription::reset()
{
    if (connection_)
        connection_->unsubscribe(id_);
    connection_.clear();
    id_ = 0;
}

X11Connection::X11Connection(const QString &displayName, QObject *parent)
    : QObject(parent)
{
    const QByteArray display =
        displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    if (display.isEmpty()) {
        status_ = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? Status::noDisplay
                                                                 : Status::waylandOnly;
        return;
    }
    display_ = QString::fromLocal8Bit(display);
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        status_ = Status::unreachable;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    connection_ = connection;
    status_ = Status::connected;
    root_ = screens.data->root;
    screenNumber_ = screenNumber;
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Connection::dispatch);
}

X11Connection::~X11Connection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

QString X11Connection::unavailableReason() const
{
    switch (status_) {
    case Status::connected:
        return {};
    case Status::noDisplay:
        return QStringLiteral("no X11 display (DISPLAY is not set)");
    case Status::waylandOnly:
        return QStringLiteral("this is a Wayland session without X11");
    case Status::unreachable:
        return QStringLiteral("cannot connect to X11 display %1").arg(display_);
    case Status::lost:
        return QStringLiteral("lost the connection to X11 display %1").arg(display_);
    }
    return {};
}

xcb_atom_t X11Connection::atom(const QByteArray &name)
{
    if (const auto found = atoms_.constFind(name); found != atoms_.cend())
        return *found;
    if (!connection_)
        return XCB_ATOM_NONE;
    const XcbPointer<xcb_intern_atom_reply_t> answer =
        reply(xcb_intern_atom_reply,
              xcb_intern_atom(connection_, 0, quint16(name.size()), name.constData()));
    if (!answer)
        return XCB_ATOM_NONE; // not remembered: the server may answer next time
    atoms_.insert(name, answer->atom);
    return answer->atom;
}

void X11Connection::flush()
{
    if (connection_)
        xcb_flush(connection_);
}

XcbPointer<xcb_generic_error_t> X11Connection::check(xcb_void_cookie_t cookie)
{
    if (!connection_)
        return nullptr;
    XcbPointer<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    dispatchLater();
    return error;
}

void X11Connection::sync()
{
    if (!connection_)
        return;
    // Any request with a reply will do: the server answers requests in order.
    reply(xcb_get_input_focus_reply, xcb_get_input_focus(connection_));
}

X11Connection::Subscription X11Connection::subscribe(std::initializer_list<quint8> eventTypes,
                                                     EventHandler handler)
{
    const quint64 id = nextSubscription_++;
    handlers_.emplace(id, Handler{std::vector<quint8>(eventTypes), std::move(handler)});
    return Subscription(this, id);
}

void X11Connection::unsubscribe(quint64 id)
{
    handlers_.erase(id);
}

XcbEvent X11Connection::waitForEvent(const EventFilter &wanted, QDeadlineTimer deadline)
{
    if (!isConnected())
        return nullptr;
    XcbEvent found;
    for (;;) {
        while (XcbEvent event{xcb_poll_for_event(connection_)}) {
            if (wanted(*event)) {
                found = std::move(event);
                break;
            }
            held_.push_back(std::move(event));
        }
        if (found || xcb_connection_has_error(connection_) || deadline.hasExpired())
            break;
        const qint64 remaining = deadline.remainingTime(); // -1: no deadline
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, remaining < 0 ? -1 : int(std::min<qint64>(remaining, INT_MAX)));
    }
    // The held events, and any that xcb read behind the wanted one, wait for the main loop.
    dispatchLater();
    return found;
}

void X11Connection::dispatchLater()
{
    if (dispatchPending_ || !connection_)
        return;
    dispatchPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            dispatchPending_ = false;
            dispatch();
        },
        Qt::QueuedConnection);
}

void X11Connection::dispatch()
{
    if (!connection_)
        return;
    // A handler may wait for an event of its own and so hold back newer ones: the held events
    // always go first, and each turn takes the oldest event there is.
    for (;;) {
        XcbEvent event;
        if (!held_.empty()) {
            event = std::move(held_.front());
            held_.pop_front();
        } else if (status_ == Status::connected) {
            event.reset(xcb_poll_for_event(connection_));
        }
        if (!event)
            break;
        deliver(*event);
    }
    if (status_ == Status::connected && xcb_connection_has_error(connection_))
        noticeLoss();
}

void X11Connection::deliver(const xcb_generic_event_t &event)
{
    const quint8 type = event.response_type & ~sentEventBit;
    // Handlers may subscribe and unsubscribe while they run: each is looked up when its turn comes.
    std::vector<quint64> receivers;
    for (const auto &[id, handler] : handlers_) {
        if (std::find(handler.eventTypes.begin(), handler.eventTypes.end(), type) !=
            handler.eventTypes.end())
            receivers.push_back(id);
    }
    if (receivers.empty() && type == 0) {
        const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
        LOG_DEBUG(Log::app(), QStringLiteral("X11 error %1 for request %2.%3")
                                  .arg(error.error_code)
                                  .arg(error.major_code)
                                  .arg(error.minor_code));
    }
    for (const quint64 id : receivers) {
        const auto found = handlers_.find(id);
        if (found == handlers_.end())
            continue;
        // A copy: the handler may end its own subscription.
        const EventHandler handler = found->second.handler;
        handler(event);
    }
}

void X11Connection::noticeLoss()
{
    // The socket stays readable at its end: watching it any longer would only spin.
    status_ = Status::lost;
    notifier_->setEnabled(false);
    emit lost();
}

} // namespace pelorin
