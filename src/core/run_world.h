#pragma once

#include "core/store/value.h"

#include <QString>

#include <any>
#include <vector>

namespace core {

// Everything a run may change: the store and the state the core keeps
// beside it (the log text, where mapped values came from, the working rows
// of the pages' engine halves, the last script texts): every field of the
// table StateFields whose travel is not Stays. Each thread has its
// own of all of it, so a run on the script thread works on a copy while the
// window goes on reading the original; the copy is handed back whole when
// the run commits, and dropped when it does not.
class RunWorld {
  public:
    // A deep copy of the calling thread's state. Rows that hold records of
    // the store hold the copy's records.
    static RunWorld capture();
    // The calling thread's state, moved out.
    static RunWorld take();
    // Puts the whole world into the calling thread's state.
    void install() &&;
    // Puts only the log (text, check point, error flag, run text) into the
    // calling thread's state: what a cancelled or failed run leaves behind.
    void installLog() &&;
    // Makes the run's state the calling thread's, as install does, but
    // records the run left as they were stay the very objects the calling
    // thread holds: whatever a page holds of them is still in the store.
    // True when the store changed.
    bool commit() &&;

  private:
    // The store itself, then each field of the table of the program's
    // state (StateFields), in its order; fields that stay hold nothing.
    Value tags;
    Value tagsTemp;
    std::vector<std::any> fields;
};

}  // namespace core
