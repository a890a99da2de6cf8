#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace pelorin {

// Gives the heap pages a burst of work has freed back to the system once the process has been
// quiet for a moment. The allocator keeps freed pages for reuse, and a refresh of hundreds of
// tabs (their JSON, the tab lists it passes between threads, the decoded favicons) frees
// megabytes that an idle tray program would otherwise hold until its next refresh. Main thread.
class IdleHeapTrim final : public QObject {
    Q_OBJECT
public:
    explicit IdleHeapTrim(std::chrono::milliseconds quietFor = std::chrono::seconds(2),
                          QObject *parent = nullptr);

    // Work that allocated much has finished: trim once nothing more has finished for a while.
    // Bursts of calls trim once.
    void workFinished();
    int trims() const { return trims_; }

private:
    void trim();

    QTimer quiet_;
    int trims_ = 0;
};

} // namespace pelorin
