#pragma once

#include <sys/types.h>

namespace core {

// Forks this process with the embedded interpreter ready on both sides, as
// os.fork leaves it: the interpreter's own locks are taken around the fork
// and set up anew in the child. What the scripts and the host printed so far
// is flushed first, so the child does not print it a second time. The
// caller makes sure no other thread runs anything that matters meanwhile:
// the child has only the calling thread. Returns fork()'s result.
pid_t forkWithInterpreter();

}  // namespace core
