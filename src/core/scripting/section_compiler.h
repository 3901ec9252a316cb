#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "core/scripting/run_text.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace core {

// A run text is compiled in pieces cut where the host says a new statement
// begins at the top level (RunText). Compiled one by one, each piece is
// small (the interpreter's syntax tree of a whole 40 MB text takes a
// gigabyte), a piece that did not change since an earlier run is taken from
// the cache, every atto that runs the same wrapped script shares one piece,
// and a traceback walks one piece's position table only. Every piece is
// compiled before any runs, each gets its true first line and the future
// features of the text's start, and all run in order in one namespace:
// lines, rows and effects are those of the whole text.
//
// A piece that does not compile by itself (a string or a bracket that goes
// on into the next one) is joined with the pieces after it until it does;
// the others stay as they are. When the rest of the text from a piece on
// does not compile, neither does the whole text: the error is the one the
// whole text gives, found by compiling only that rest on its true lines.
// The whole text is compiled as one piece only where pieces cannot give the
// same result (a coding declaration, a global statement at the top level
// after the first piece).

// A run text ready for the interpreter: its text (shared with the run
// text, not a copy), where pieces may start (position in the text and line
// from 1, in the interpreter's count of lines), and the lines where its
// sections start. Only a piece at a time is turned into UTF-8: a whole
// second copy of a long text would add its size to the peak memory.
struct RunSource {
    struct Cut {
        qsizetype offset;
        long long line;
    };
    SharedText text;
    std::vector<Cut> cuts;
    std::vector<long long> sectionLines;
    std::vector<RunText::Filled> filled;  // pieces written from shapes, in order

    // The UTF-8 of text[from, to).
    QByteArray utf8(qsizetype from, qsizetype to) const;
};

RunSource runSource(const RunText& text);

// The compiled run text, its pieces in order; empty with the error set when
// it does not compile. `annotationsFirst` tells that a later piece has
// annotations at the top level: the whole text would make __annotations__
// before its first statement. The interpreter's lock must be held.
std::vector<pybind11::object> compileRunText(const RunSource& source, bool usePieces,
                                             bool* annotationsFirst);

// Forgets the pieces kept in memory.
void clearSectionCache();

}  // namespace core
