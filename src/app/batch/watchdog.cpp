/*
 * Runs a thread that ends a command on a time limit or on Ctrl+C. The thread loops in short waits
 * for SIGINT, first asks the script to cancel, and ends the process if the run is not disarmed
 * within the grace period. The flags disarmed_ and fired_ are shared with the caller under mutex_;
 * the rest of the state is local to the loop.
 */
#include "app/batch/watchdog.h"

#include "app/batch.h"
#include "core/scripting/python_host.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace app::batch {

namespace {

using Clock = std::chrono::steady_clock;

double graceSeconds() {
    bool ok = false;
    const double grace = qEnvironmentVariable("CORVANE_CANCEL_GRACE").toDouble(&ok);
    // Text that is no number, zero and negative values also give 3 seconds.
    return ok && grace > 0 ? grace : 3.0;
}

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// The script did not stop: the process ends here, before anything is saved.
[[noreturn]] void endNow(int status) {
    static const char message[] =
        "RUN CANCELLED: THE SCRIPT DID NOT STOP; THE PROGRAM ENDED WITHOUT SAVING\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    // Leaves without running destructors or exit handlers, which could wait on the script that is
    // still running.
    _exit(status);
}

}  // namespace

Watchdog::Watchdog(double seconds) {
    const sigset_t interrupt = interruptSet();
    // Threads made from now on (the watcher too) inherit the block.
    pthread_sigmask(SIG_BLOCK, &interrupt, &callerMask_);
    const double grace = graceSeconds();
    thread_ = std::thread([this, seconds, grace] { watch(seconds, grace); });
}

// The mask belongs to a thread, so the object must be destroyed on the thread that made it. The
// watcher is joined before SIGINT is let through again.
Watchdog::~Watchdog() {
    disarm();
    if (thread_.joinable())
        thread_.join();
    pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
}

void Watchdog::disarm() {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
}

bool Watchdog::fired() {
    std::lock_guard lock(mutex_);
    return fired_;
}

void Watchdog::watch(double seconds, double grace) {
    const sigset_t interrupt = interruptSet();
    const auto start = Clock::now();
    const auto toDuration = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const bool limited = seconds > 0;
    const auto deadline = start + toDuration(seconds);
    bool cancelling = false;
    bool interrupted = false;
    Clock::time_point cancelledAt;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (disarmed_)
                return;
        }
        // SIGINT, waited for in short steps so a disarm is seen at once.
        timespec step{0, 50 * 1000 * 1000};
        siginfo_t info;
        if (sigtimedwait(&interrupt, &info, &step) == SIGINT) {
            // Only an earlier SIGINT counts. The first Ctrl+C after a timeout is merely noted; the
            // next one ends the program.
            if (interrupted)
                endNow(kExitInterrupted);  // a second Ctrl+C does not wait
            interrupted = true;
            if (!cancelling) {
                cancelling = true;
                cancelledAt = Clock::now();
                core::PythonHost::requestCancel();
            }
        }
        const auto now = Clock::now();
        if (limited && !cancelling && now >= deadline) {
            {
                std::lock_guard lock(mutex_);
                // Asked again because the run may have ended during the wait; fired_ must not be
                // set after a disarm.
                if (disarmed_)
                    return;
                fired_ = true;
            }
            cancelling = true;
            cancelledAt = now;
            core::PythonHost::requestCancel();
        }
        if (cancelling && now - cancelledAt >= toDuration(grace)) {
            // The lock is held until the process ends, so disarm() cannot return in between and
            // let the caller go on to save.
            std::lock_guard lock(mutex_);
            if (!disarmed_)
                endNow(fired_ ? kExitTimeout : kExitInterrupted);
            return;
        }
    }
}

}  // namespace app::batch
