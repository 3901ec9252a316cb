#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <Python.h>

namespace core {

// The host's side of cancelling a run, shared by the run and the signal
// handler the interpreter calls. The interpreter's lock must be held.

// True once a cancel stands: the run ends and every later run ends at once.
bool cancelStands();
// The handler's part when a signal arrives: true (and the interrupt is to
// be raised) for Ctrl+C or while a cancel stands; every line the script
// reaches afterwards raises it again.
bool cancelOnSignal(int signum);
// After a run: a cancelled run leaves no trace function behind.
void endCancelledRun();

}  // namespace core
