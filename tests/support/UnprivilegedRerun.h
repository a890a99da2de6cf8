#pragma once

#include <QString>

namespace pelorin::test {

// Some programs a test starts refuse to run as root (sway), and a compositor's socket answers
// only its own user. When the test program runs as root, it runs the current test again as user
// nobody (setpriv), in a fresh process of the same program, and reports how that went.
struct UnprivilegedRerun {
    static bool isNeeded();

    // Runs the current test as nobody, within `timeoutMilliseconds`.
    static UnprivilegedRerun ofCurrentTest(int timeoutMilliseconds = 60000);
    // Runs the current test as nobody and makes its outcome this test's: skipped, passed or
    // failed with the rerun's output. For `if (isNeeded()) return reportCurrentTest();`.
    static void reportCurrentTest(int timeoutMilliseconds = 60000);

    bool ran = false; // false: setpriv is missing, or the process did not end in time
    bool passed = false;
    bool skipped = false;
    QString output; // what the test printed, for the failure message
};

} // namespace pelorin::test
