#pragma once

#include <csignal>
#include <mutex>
#include <thread>

namespace app::batch {

// Watches the command that runs. It cancels the script once --timeout is
// up, and on Ctrl+C: SIGINT is taken by a thread of its own (blocked
// everywhere else while the command runs), so no handler or disposition a
// script sets can swallow it. A script that has not stopped `grace` seconds
// after that (a loop inside C code, a replaced wake-up handler) ends the
// program at once, with the exit status of the cancel and nothing saved; a
// second Ctrl+C ends it at once too.
class Watchdog {
  public:
    // No time limit when seconds <= 0. The grace period is
    // $CORVANE_CANCEL_GRACE seconds, 3 when unset.
    explicit Watchdog(double seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // From now on nothing counts (the run is over).
    void disarm();
    // Whether the time ran out.
    bool fired();

  private:
    void watch(double seconds, double grace);

    std::mutex mutex_;
    bool disarmed_ = false;
    bool fired_ = false;
    sigset_t callerMask_;
    std::thread thread_;
};

}  // namespace app::batch
