#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <Python.h>

namespace core {

// The line a frame is at, as PyFrame_GetLineNumber gives it, in time that
// does not grow with the size of the frame's code. The interpreter finds a
// line by walking the code's position table from its start; host functions
// ask on every call (the progress, where a value came from), so a large code
// object (a long script, a whole run text) gets its table of line ranges
// once, kept until forgetFrameLines. The interpreter's lock must be held.
long long frameLine(PyFrameObject* frame);

// Lets go of the tables and of the code they hold (at the end of each run).
void forgetFrameLines();

}  // namespace core
