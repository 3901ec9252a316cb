/*
 * Holds the single notifier, built on first use and shared from then on.
 */
#include "pages/framework/notifier.h"

namespace core {

Notifier& Notifier::instance() {
    static Notifier notifier;
    return notifier;
}

}  // namespace core
