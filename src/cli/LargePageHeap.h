#pragma once

namespace pelorin::cli {

// Backs the process's heap with 2 MiB pages where the system grants them on request
// (transparent huge pages in "madvise" or "always" mode). A command that reads thousands of tabs
// fills megabytes of fresh memory at once, and every 4 KiB page of it costs the kernel a fault:
// on a virtual machine, thousands of faults cost more than the rest of the command. Call it
// first in main(), before any thread starts; where the system refuses, nothing changes.
void useLargePageHeap();

} // namespace pelorin::cli
