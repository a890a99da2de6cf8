#pragma once

#include <QLoggingCategory>
#include <QString>

namespace pelorin {

// The five levels of a log line. Qt has only four non-fatal message types, so each level also
// records itself to an installed sink, which keeps all five apart.
enum class LogLevel { debug, info, defaultLevel, error, fault };

const char *logLevelName(LogLevel level);

// Receives every log line that passed its channel's enabled check. Tests install one to assert the
// exact lines; while a sink is installed, lines go to it instead of Qt's message handler.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void record(const char *channel, LogLevel level, const QString &text) = 0;
};

// One log channel. Off by default; QT_LOGGING_RULES="pelorin.*=true" or Log::enableAll() turns it
// on.
class LogChannel {
public:
    explicit LogChannel(const char *name);
    LogChannel(const LogChannel &) = delete;
    LogChannel &operator=(const LogChannel &) = delete;

    const char *name() const { return category_.categoryName(); }
    bool isEnabled(LogLevel level) const;
    void write(LogLevel level, const QString &text) const;

private:
    QLoggingCategory category_;
};

class Log {
public:
    static const LogChannel &app();
    static const LogChannel &hotkey();
    static const LogChannel &panel();
    static const LogChannel &aggregator();
    static const LogChannel &provider();
    static const LogChannel &applescript();

    // Turns every channel on (what `--verbose` does).
    static void enableAll();

    // Installs a sink (nullptr removes it) and returns the previous one.
    static LogSink *setSink(LogSink *sink);
};

} // namespace pelorin

// The message expression is evaluated, and so formatted, only when the level is enabled.
#define PELORIN_LOG(channel, level, message)                                                       \
    do {                                                                                           \
        const ::pelorin::LogChannel &pelorinLogChannel_ = (channel);                               \
        if (pelorinLogChannel_.isEnabled(level))                                                   \
            pelorinLogChannel_.write(level, (message));                                            \
    } while (false)

#define LOG_DEBUG(channel, message) PELORIN_LOG(channel, ::pelorin::LogLevel::debug, message)
#define LOG_INFO(channel, message) PELORIN_LOG(channel, ::pelorin::LogLevel::info, message)
#define LOG_DEFAULT(channel, message)                                                              \
    PELORIN_LOG(channel, ::pelorin::LogLevel::defaultLevel, message)
#define LOG_ERROR(channel, message) PELORIN_LOG(channel, ::pelorin::LogLevel::error, message)
#define LOG_FAULT(channel, message) PELORIN_LOG(channel, ::pelorin::LogLevel::fault, message)
