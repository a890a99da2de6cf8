#include "platform/linux/process/IdleHeapTrim.h"

#include "core/Log.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pelorin {

IdleHeapTrim::IdleHeapTrim(std::chrono::milliseconds quietFor, QObject *parent)
    : QObject(parent)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(quietFor);
    connect(&quiet_, &QTimer::timeout, this, &IdleHeapTrim::trim);
}

void IdleHeapTrim::workFinished()
{
    quiet_.start();
}

void IdleHeapTrim::trim()
{
    ++trims_;
#ifdef __GLIBC__
    // Every arena, the worker threads' included; only whole free pages go.
    const bool released = ::malloc_trim(0) != 0;
    LOG_DEBUG(Log::app(), QStringLiteral("heap trimmed released=%1").arg(released));
#endif
}

} // namespace pelorin
