#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <Python.h>

namespace core {

// compile() with each distinct text compiled once.
//
// Run texts call compile(text, "<dynamic_call>", "exec") once per atto, and
// most attos share their text. A code object is immutable, so handing out
// the one compiled before is safe. Anything but the plain form (a text
// source, positional arguments, no AST request) goes to the interpreter's
// own compile unchanged, and so does every failure: errors are raised as
// they always are and never kept. The cache holds at most kCompileCacheChars
// characters of source; when full it starts again empty. A long text is
// kept in the disk cache too, so that a new process reads it instead of
// compiling it.

// Puts the caching compile into the builtins (once, at start-up). On unless
// CORVANE_SCRIPT_CACHE is "off", "0" or "no".
void installCompileCache(PyObject* builtinsModule);
bool compileCacheOn();
void setCompileCacheOn(bool on);
// Forgets every compiled text. The interpreter's lock must be held.
void clearCompileCache();

}  // namespace core
