#include "support/RecordingLogSink.h"

#include <QLoggingCategory>

namespace pelorin::test {

std::ostream &operator<<(std::ostream &out, const LogRecord &record)
{
    return out << '[' << record.channel.toStdString() << ' ' << logLevelName(record.level) << "] "
               << record.text.toStdString();
}

RecordingLogSink::RecordingLogSink()
    : previous_(Log::setSink(this))
{
    Log::enableAll();
}

RecordingLogSink::~RecordingLogSink()
{
    QLoggingCategory::setFilterRules(QString());
    Log::setSink(previous_);
}

void RecordingLogSink::record(const char *channel, LogLevel level, const QString &text)
{
    const QMutexLocker lock(&mutex_);
    records_.append({QString::fromLatin1(channel), level, text});
}

QList<LogRecord> RecordingLogSink::records() const
{
    const QMutexLocker lock(&mutex_);
    return records_;
}

QList<LogRecord> RecordingLogSink::records(const QString &channel) const
{
    QList<LogRecord> selected;
    for (const LogRecord &record : records()) {
        if (record.channel == channel)
            selected.append(record);
    }
    return selected;
}

QList<LogRecord> RecordingLogSink::records(const QString &channel, LogLevel level) const
{
    QList<LogRecord> selected;
    for (const LogRecord &record : records(channel)) {
        if (record.level == level)
            selected.append(record);
    }
    return selected;
}

bool RecordingLogSink::contains(const LogRecord &record) const
{
    return records().contains(record);
}

} // namespace pelorin::test
