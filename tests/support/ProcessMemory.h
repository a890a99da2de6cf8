#pragma once

#include <QtGlobal>

namespace pelorin::test {

// A field of a process's /proc status in KiB ("VmRSS" resident, "VmHWM" its peak, "RssAnon"),
// or -1 when it cannot be read.
qint64 processMemoryKiB(qint64 pid, const char *field);

} // namespace pelorin::test
