/*
 * Sends a request at once on the notifier's own thread; from any other it is kept, once, until
 * flushDeferred.
 */
#include "core/log/notifier.h"

#include <QThread>

#include <algorithm>

namespace core {

Notifier& Notifier::instance() {
    static Notifier notifier;
    return notifier;
}

void Notifier::request(Request signal) {
    if (QThread::currentThread() == thread()) {
        (this->*signal)();
        return;
    }
    std::lock_guard lock(mutex_);
    if (std::find(deferred_.begin(), deferred_.end(), signal) == deferred_.end())
        deferred_.push_back(signal);
}

void Notifier::flushDeferred() {
    std::vector<Request> pending;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so the signals run unlocked; requests queued meanwhile wait for the next
        // flush.
        pending.swap(deferred_);
    }
    for (Request signal : pending)
        (this->*signal)();
}

}  // namespace core
