#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include <QByteArray>

#include <vector>

namespace core {

// A run text is a header, then one section per atto or script, each opened
// by a check point at the top level. Compiled one by one, each section is
// small (the interpreter's syntax tree of a whole 40 MB text takes a
// gigabyte), a section that did not change since an earlier run is taken
// from the cache, and a traceback walks one section's position table only.
// Every section is compiled before any runs, each gets its true first line,
// and all run in order in one namespace: lines, rows and effects are those
// of the whole text. When a section does not compile by itself (a statement
// or bracket that goes on into the next one, a future import), the whole
// text is compiled as one piece instead, so errors are exactly as always.

// Where the sections of a run text start: the line (from 1) and the byte
// offset of each check point set at the top level.
struct SectionStarts {
    std::vector<long long> lines;
    std::vector<qsizetype> offsets;
};

SectionStarts sectionStarts(const QByteArray& source);

// The compiled run text: its sections in order, or the whole text as one.
// Empty with the error set when it does not compile. The interpreter's lock
// must be held.
std::vector<pybind11::object> compileRunText(const QByteArray& source, const SectionStarts& starts,
                                             bool useSections);

// Forgets the sections kept in memory.
void clearSectionCache();

}  // namespace core
