#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>

namespace pelorin::test {

// A compositor's control socket played by the test: a listening Unix socket of our own user in a
// temporary folder, each connection served on the socket's thread by `serve`, one after another.
class FakeCompositorSocket {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool> &stopping)
            : fd_(fd)
            , stopping_(stopping)
        {
        }
        // Appends the next bytes to `into`; false once the client hung up or the socket stops.
        bool read(QByteArray &into) const;
        // Waits, like a stuck compositor, until the client hangs up or the socket stops.
        void stall() const;
        void write(const QByteArray &bytes) const;

    private:
        int fd_;
        const std::atomic<bool> &stopping_;
    };
    using Serve = std::function<void(const Connection &)>;

    explicit FakeCompositorSocket(Serve serve);
    ~FakeCompositorSocket();
    FakeCompositorSocket(const FakeCompositorSocket &) = delete;
    FakeCompositorSocket &operator=(const FakeCompositorSocket &) = delete;

    QString path() const { return path_; }
    bool isListening() const { return listener_ >= 0; }

private:
    void run();

    QTemporaryDir folder_;
    QString path_;
    Serve serve_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace pelorin::test
