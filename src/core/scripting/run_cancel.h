#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <Python.h>

namespace core {

// The host's side of cancelling a run, shared by the run and the signal
// handler the interpreter calls. The interpreter's lock must be held.

// True once a cancel stands: the run ends and every later run ends at once.
bool cancelStands();
// The wake-up handler's part: true (and the interrupt is to be raised)
// while a cancel stands.
bool cancelOnSignal(int signum);
// Before a run: the host's signal handlers and signal mask as they were
// when cancelling was enabled, whatever an earlier script set.
void restoreHostSignals();
// Around the evaluation of a run text: only then does a standing cancel
// raise inside the interpreter.
void enterRun();
void leaveRun();

}  // namespace core
