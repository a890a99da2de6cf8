#include "support/ForkedCall.h"

#include <QDeadlineTimer>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin::test {

namespace {

// Whether the child ended before the deadline; it is left to be reaped. A pidfd becomes readable
// when the child ends; without one (an old kernel) the child is asked every few milliseconds.
bool endsBefore(pid_t child, const QDeadlineTimer &deadline)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    while (!ended && !deadline.hasExpired()) {
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            ended = ::poll(&ready, 1, int(deadline.remainingTime())) > 0;
        } else {
            siginfo_t info{};
            ended = ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == child;
            if (!ended)
                ::usleep(5'000);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return ended;
}

} // namespace

std::optional<int> forkedCall(const std::function<int()> &call, int timeoutMs)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        ::_exit(call() & 0xff);
    const bool ended = endsBefore(child, QDeadlineTimer(timeoutMs));
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

} // namespace pelorin::test
