#include "core/Log.h"

#include <atomic>

namespace pelorin {

namespace {

std::atomic<LogSink *> installedSink{nullptr};

QtMsgType qtTypeFor(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QtDebugMsg;
    case LogLevel::info:
        return QtInfoMsg;
    case LogLevel::defaultLevel:
        return QtWarningMsg;
    case LogLevel::error:
    case LogLevel::fault:
        return QtCriticalMsg;
    }
    return QtCriticalMsg;
}

} // namespace

const char *logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::defaultLevel:
        return "default";
    case LogLevel::error:
        return "error";
    case LogLevel::fault:
        return "fault";
    }
    return "unknown";
}

// QtFatalMsg as the threshold leaves every message type disabled until a rule enables it.
LogChannel::LogChannel(const char *name)
    : category_(name, QtFatalMsg)
{
}

bool LogChannel::isEnabled(LogLevel level) const
{
    return category_.isEnabled(qtTypeFor(level));
}

void LogChannel::write(LogLevel level, const QString &text) const
{
    if (LogSink *sink = installedSink.load(std::memory_order_acquire)) {
        sink->record(name(), level, text);
        return;
    }
    QMessageLogger logger(nullptr, 0, nullptr, name());
    switch (level) {
    case LogLevel::debug:
        logger.debug("%s", qUtf8Printable(text));
        break;
    case LogLevel::info:
        logger.info("%s", qUtf8Printable(text));
        break;
    case LogLevel::defaultLevel:
        logger.warning("%s", qUtf8Printable(text));
        break;
    case LogLevel::error:
        logger.critical("%s", qUtf8Printable(text));
        break;
    case LogLevel::fault:
        logger.critical("[fault] %s", qUtf8Printable(text));
        break;
    }
}

// Each channel is created once, on first use.
const LogChannel &Log::app()
{
    static const LogChannel channel("pelorin.app");
    return channel;
}
const LogChannel &Log::hotkey()
{
    static const LogChannel channel("pelorin.hotkey");
    return channel;
}
const LogChannel &Log::panel()
{
    static const LogChannel channel("pelorin.panel");
    return channel;
}
const LogChannel &Log::aggregator()
{
    static const LogChannel channel("pelorin.aggregator");
    return channel;
}
const LogChannel &Log::provider()
{
    static const LogChannel channel("pelorin.provider");
    return channel;
}
const LogChannel &Log::applescript()
{
    static const LogChannel channel("pelorin.applescript");
    return channel;
}

void Log::enableAll()
{
    QLoggingCategory::setFilterRules(QStringLiteral("pelorin.*=true"));
}

LogSink *Log::setSink(LogSink *sink)
{
    return installedSink.exchange(sink, std::memory_order_acq_rel);
}

} // namespace pelorin
