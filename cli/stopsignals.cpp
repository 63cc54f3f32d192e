#include "cli/stopsignals.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <signal.h>

namespace tessal::cli {

namespace {

// Written from signal handlers, which may run on two threads at once: lock-free atomics only.
std::atomic<std::int64_t> FirstRequestAt{0}; // CLOCK_MONOTONIC nanoseconds + 1; 0: none yet
std::atomic<int> FirstSignal{0};
std::atomic<bool> StopRequested{false};
int ExtraSignal = 0;

static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SetDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno; // the interrupted code may be about to read it
    const std::int64_t now = MonotonicNanoseconds() + 1;
    std::int64_t first = 0;
    if (FirstRequestAt.compare_exchange_strong(first, now)) {
        FirstSignal.store(signal);
        StopRequested.store(true);
    } else if (signal == SIGINT &&
               now - first >= std::int64_t{RepeatGraceSeconds} * 1'000'000'000) {
        // Ctrl-C again, on purpose: the default action, once this handler returns (the
        // signal stays blocked until then).
        SetDefault(SIGINT);
        raise(SIGINT);
    }
    errno = savedErrno;
}

} // namespace

void InstallStopSignals(const StopSignalSetup& setup) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time, so that a burst is sorted out by the first delivery.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    if (setup.extraStopSignal != 0) sigaddset(&action.sa_mask, setup.extraStopSignal);
    // Restarted, a write blocked on a slow pipe carries on instead of failing with EINTR and
    // losing output.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    if (setup.extraStopSignal != 0) {
        sigaction(setup.extraStopSignal, &action, nullptr);
        ExtraSignal = setup.extraStopSignal;
    }
    if (setup.termBreaksWrites) action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file size limit (`ulimit -f`, as batch systems set it) reached by the log turns into
    // a failed write, which ends the run with its last checkpoint kept, not a kill.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void IgnoreStopSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(signal, &ignore, nullptr);
    if (ExtraSignal != 0) sigaction(ExtraSignal, &ignore, nullptr);
}

void EndAtOnceOnStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        SetDefault(signal);
    if (ExtraSignal != 0) SetDefault(ExtraSignal);
    if (const int seen = FirstSignal.load()) raise(seen);
}

int FirstStopSignal() {
    return FirstSignal.load();
}

StopToken StopSignalToken() {
    return StopToken(StopRequested);
}

} // namespace tessal::cli
