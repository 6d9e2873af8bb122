/*
 * Blocks SIGINT and SIGTERM per thread and takes them synchronously with sigtimedwait, while a
 * process-wide atomic flag lets requestStop end a waiting loop the same way without any signal.
 */
#include "cli/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace cli {
namespace {

// Nothing ever clears it, so once set, every later wait returns true at once.
std::atomic<bool> g_stopRequested{false};

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void requestStop() { g_stopRequested = true; }

bool stopSignalPending() {
    sigset_t pending;
    // If the pending set cannot be read, no signal is reported.
    if (sigpending(&pending) != 0) return false;
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

bool waitForStopSignal(std::chrono::milliseconds timeout) {
    if (g_stopRequested) return true;
    const sigset_t set = stopSignals();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is recomputed on each pass from one fixed deadline, so a wait woken by
        // another signal does not restart the whole timeout; a deadline already passed becomes a
        // zero-length poll.
        const long long nanoseconds = left.count() > 0 ? left.count() : 0;
        const timespec wait{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
        if (sigtimedwait(&set, nullptr, &wait) > 0) return true;
        // EINTR: another signal (e.g. SIGWINCH) woke us; wait out the rest.
        if (errno != EINTR || nanoseconds == 0) return false;
    }
}

}  // namespace cli
