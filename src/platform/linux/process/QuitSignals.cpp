/*
 * Carries a termination signal from the handler, where very little may be called, to ordinary Qt
 * code. The handler writes the signal number as one byte into a socket pair; a notifier on the
 * other end wakes the event loop, and readPending() emits received() for each byte. The write end
 * is process-wide, so it also marks whether an instance is already active.
 */
#include "platform/linux/process/QuitSignals.h"

#include "core/Log.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but process-wide state: the write end of the pipe.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void forwardSignal(int signalNumber)
{
    // The handler can interrupt code that is about to read errno, and write() may change it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here; a full pipe loses a repeat of a signal already pending.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (writeEnd != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
        LOG_ERROR(Log::app(), QStringLiteral("quit signals: cannot watch SIGTERM (%1)")
                                  .arg(writeEnd != -1 ? QStringLiteral("already watched")
                                                      : QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    // Set before the handlers are installed, so that a signal arriving straight away already has a
    // descriptor to write to.
    writeEnd = fds_[1];
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many interrupted blocking calls resume instead of failing with EINTR
    // elsewhere in the program.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readPending);
}

QuitSignals::~QuitSignals()
{
    if (!notifier_)
        return;
    // Teardown runs in reverse: the handlers go first so none writes to a closed descriptor, and
    // the notifier goes before the descriptor it watches.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    writeEnd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void QuitSignals::readPending()
{
    unsigned char byte = 0;
    // Reads until the non-blocking socket is empty, since several signals may share one wake-up.
    // SIGTERM arrives as byte 15 and is emitted as received(15).
    while (::read(fds_[0], &byte, 1) == 1) {
        LOG_DEFAULT(Log::app(),
                    QStringLiteral("signal %1 received \u2014 quitting").arg(int(byte)));
        emit received(int(byte));
    }
}

} // namespace pelorin
