#pragma once

#include "core/Log.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <ostream>

namespace pelorin::test {

struct LogRecord {
    QString channel;
    LogLevel level;
    QString text;

    friend bool operator==(const LogRecord &, const LogRecord &) = default;
    friend std::ostream &operator<<(std::ostream &out, const LogRecord &record);
};

// Turns every channel on and records each line for the life of the object.
class RecordingLogSink final : public LogSink {
public:
    RecordingLogSink();
    ~RecordingLogSink() override;

    void record(const char *channel, LogLevel level, const QString &text) override;

    QList<LogRecord> records() const;
    // The lines of one channel, in order.
    QList<LogRecord> records(const QString &channel) const;
    // The lines of one channel and level, in order.
    QList<LogRecord> records(const QString &channel, LogLevel level) const;
    bool contains(const LogRecord &record) const;

private:
    mutable QMutex mutex_;
    QList<LogRecord> records_;
    LogSink *previous_;
};

} // namespace pelorin::test
