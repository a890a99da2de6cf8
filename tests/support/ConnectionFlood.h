#pragma once

#include <QString>
#include <atomic>
#include <thread>

namespace pelorin::test {

// Keeps `count` connections to a local socket open, none of which ever says anything, opening a
// new one whenever the other side drops one, until destroyed: a local program flooding a
// listener. The caller's descriptor limit must allow `count` more.
class IdleConnectionFlood {
public:
    IdleConnectionFlood(QString socketPath, int count);
    ~IdleConnectionFlood();
    IdleConnectionFlood(const IdleConnectionFlood &) = delete;
    IdleConnectionFlood &operator=(const IdleConnectionFlood &) = delete;

    // Connections opened so far, the ones dropped and opened again included.
    int opened() const { return opened_.load(); }

private:
    void run();

    QString socketPath_;
    int count_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> opened_ = 0;
    std::thread thread_;
};

// Raises this process's descriptor limit to at least `count` for its life; false when the hard
// limit does not allow it.
class RaisedFileLimit {
public:
    explicit RaisedFileLimit(unsigned long count);
    ~RaisedFileLimit();
    RaisedFileLimit(const RaisedFileLimit &) = delete;
    RaisedFileLimit &operator=(const RaisedFileLimit &) = delete;

    bool isRaised() const { return raised_; }

private:
    unsigned long saved_ = 0;
    bool raised_ = false;
};

} // namespace pelorin::test
