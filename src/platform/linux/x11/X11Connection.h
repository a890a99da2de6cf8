#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

class QSocketNotifier;

namespace pelorin {

// What xcb hands out for the caller to free.
struct XcbFree {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using XcbPointer = std::unique_ptr<T, XcbFree>;
using XcbEvent = XcbPointer<xcb_generic_event_t>;

// The process's one connection to the X server, shared by everything that talks to it. The main
// loop watches its socket and hands each event to the handlers subscribed to its type; a caller
// that waits for one event of its own takes only that one. Without an X server it stays
// unconnected and every call is harmless. Main thread only.
class X11Connection final : public QObject {
    Q_OBJECT
public:
    enum class Status { connected, noDisplay, waylandOnly, unreachable, lost };
    using EventHandler = std::function<void(const xcb_generic_event_t &)>;
    using EventFilter = std::function<bool(const xcb_generic_event_t &)>;

    // Handlers are called while it lives.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

        void reset();

    private:
        friend class X11Connection;
        Subscription(X11Connection *connection, quint64 id)
            : connection_(connection)
            , id_(id)
        {
        }

        QPointer<X11Connection> connection_;
        quint64 id_ = 0;
    };

    // Connects to `displayName` ($DISPLAY when empty).
    explicit X11Connection(const QString &displayName = {}, QObject *parent = nullptr);
    ~X11Connection() override;
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    Status status() const { return status_; }
    bool isConnected() const { return status_ == Status::connected; }
    // Why there is no connection; empty while connected.
    QString unavailableReason() const;

    // Null when it never connected; after a loss every request on it is ignored.
    xcb_connection_t *xcb() const { return connection_; }
    xcb_window_t root() const { return root_; }
    int screenNumber() const { return screenNumber_; }

    // Asked of the server once per name; XCB_ATOM_NONE when it does not answer.
    xcb_atom_t atom(const QByteArray &name);

    void flush();
    // Waits for the reply to a request (null when the request failed). Wait here, not in xcb
    // directly: a wait may read events off the socket, which then does not signal them again;
    // these are dispatched from the main loop next.
    template <typename Reply, typename Cookie>
    XcbPointer<Reply> reply(Reply *(*fetch)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                            Cookie cookie)
    {
        if (!connection_)
            return nullptr;
        xcb_generic_error_t *error = nullptr;
        XcbPointer<Reply> result(fetch(connection_, cookie, &error));
        std::free(error);
        dispatchLater();
        return result;
    }
    // The error a checked request got; null when it was carried out.
    XcbPointer<xcb_generic_error_t> check(xcb_void_cookie_t cookie);
    // Returns once the server has carried out every request sent before.
    void sync();

    // `handler` receives every event of `eventTypes` (response types without the sent bit; 0 for
    // the errors of unchecked requests) from the main loop, in the order the server sent them.
    [[nodiscard]] Subscription subscribe(std::initializer_list<quint8> eventTypes,
                                         EventHandler handler);

    // The first event `wanted` accepts, read before `deadline`; null when the deadline passes or
    // the connection fails first. The other events read meanwhile go to their handlers from the
    // main loop right after, in order: no one else's event is lost, and no handler runs inside
    // the caller.
    XcbEvent waitForEvent(const EventFilter &wanted, QDeadlineTimer deadline);

signals:
    // The server went away (or broke the connection): from now on nothing arrives.
    void lost();

private:
    struct Handler {
        std::vector<quint8> eventTypes;
        EventHandler handler;
    };

    void unsubscribe(quint64 id);
    void dispatchLater();
    // Hands out the events held back by waits, then everything the socket has.
    void dispatch();
    void deliver(const xcb_generic_event_t &event);
    void noticeLoss();

    xcb_connection_t *connection_ = nullptr;
    Status status_ = Status::noDisplay;
    QString display_;
    xcb_window_t root_ = 0;
    int screenNumber_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    QHash<QByteArray, xcb_atom_t> atoms_;
    std::map<quint64, Handler> handlers_;
    quint64 nextSubscription_ = 1;
    // Read by a wait before the main loop could hand them out; older than any event in xcb.
    std::deque<XcbEvent> held_;
    bool dispatchPending_ = false;
};

} // namespace pelorin
