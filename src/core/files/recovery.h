#pragma once

#include <QString>

namespace core {

// The store as it stood before a command whose script would not stop, kept
// when the window has to end under it, and offered at the next start. The
// copy is encrypted with the file key (a plain value literal when no key is
// configured), readable only by its owner, and names the project and its
// workspace. One copy at a time: $CORVANE_RECOVERY_DIR, else corvane/
// recovery in the user's data folder.
class Recovery {
  public:
    // Writes the calling thread's store. Throws CommandError when it cannot.
    static QString write();
    // The project name of the copy that waits, or an empty text.
    static QString waiting();
    // Takes the waiting copy as the store (with its project name and
    // workspace), unsaved, and removes it. False (and a status message)
    // when it cannot be read; it is kept then.
    static bool open();
    // Removes the waiting copy.
    static void discard();
    static QString path();
};

}  // namespace core
