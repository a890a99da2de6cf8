#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace pelorin {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that a session
// ending or `kill` lets the application quit in order: windows closed, settings written, the
// services' work finished. One per process; the default handling returns when it is destroyed.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the signals could not be taken over (then they keep their default handling).
    bool isActive() const { return notifier_ != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace pelorin
