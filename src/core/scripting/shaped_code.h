#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "core/scripting/filled_text.h"

namespace core {

// The code of a piece written from `shape` and followed by `lineFeeds`
// line feeds, as compiling its text with `flags` (compiler flags) gives it,
// moved down `shift` lines: the shape's code, compiled once, with the
// piece's values in its constants. The values are the objects the text's
// literals make, deduplicated and interned as the compiler does, so `is`
// between them holds as it would. A new reference; null (no error set) when
// the shape cannot stand for the text: then the text is compiled. The
// interpreter's lock must be held.
PyObject* shapedCode(const FilledText::Shape& shape, int lineFeeds, int flags, int shift);

// The instruction a module with annotations starts with (-1 when the
// interpreter has none).
int setupAnnotationsOpcode();

// Forgets the shapes compiled.
void clearShapedCode();

}  // namespace core
