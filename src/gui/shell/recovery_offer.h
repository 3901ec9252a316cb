#pragma once

namespace gui {

// At start-up: when the window had to end under a script that did not stop,
// the store as it was before that command waits; the question pop-up
// "RECOVER UNSAVED WORK OF {project}" offers it (RECOVER opens it, unsaved;
// DISCARD removes it; closing the pop-up keeps it for the next start).
class RecoveryOffer {
  public:
    static void offerIfWaiting();
};

}  // namespace gui
