#pragma once

#include <functional>
#include <optional>

namespace pelorin::test {

// Runs `call` in a forked copy of the test program and answers the number it returned (0–255),
// or nothing when it did not end within `timeoutMs` and was killed: a call that may wait for
// ever or read without end fails its test instead of hanging it. The copy runs only the calling
// thread, and leaves with _exit.
std::optional<int> forkedCall(const std::function<int()> &call, int timeoutMs);

} // namespace pelorin::test
