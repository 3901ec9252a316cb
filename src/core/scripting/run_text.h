#pragma once

#include "core/log/shared_text.h"
#include "core/scripting/filled_text.h"

#include <QString>

#include <utility>
#include <vector>

namespace core {

// A run text as the host writes it, with the places the host knows because
// it wrote them: where each section starts (the line where the top level
// sets the check point of an atto's or a script's part; the progress counts
// them) and where the text may be cut into pieces that are compiled on their
// own (every section start, the literal of each wrapped script, which all
// attos running the same script share, and the code after it, which every
// wrapper shares). Nothing is found by reading the
// text back, so a line inside a string or a comment never counts.
//
// Places are positions in `text`, each at the start of a line that begins a
// statement at the top level. A wrapped script is kept as a part of the text
// of its own, shared by every place that runs it.
// The check-point line a script wrapper starts with (FrameLogs::getTryText
// with a check point), without the line feeds around it: the check point is
// a string literal of its own, escaped, never code.
FilledText checkPointLine(const QString& checkPoint);

struct RunText {
    // A piece written from a shape (FilledText): text[start, end).
    struct Filled {
        qsizetype start;
        qsizetype end;
        std::shared_ptr<const FilledText::Shape> shape;
    };

    SharedText text;
    std::vector<qsizetype> sections;
    std::vector<qsizetype> cuts;
    std::vector<Filled> filled;  // in the order of the text

    RunText() = default;
    explicit RunText(const QString& plain) : text(plain) {}

    RunText& operator+=(const QString& more) {
        text += more;
        return *this;
    }
    // Appends another run text with its places.
    RunText& operator+=(const RunText& more);
    // Appends a text many places repeat, kept once (SharedText::appendShared).
    void appendShared(const QString& part) { text.appendShared(part); }

    // A section starts here: the next line sets its check point.
    void startSection();
    // A piece may start here.
    void cut();
    // Appends a script wrapper (FrameLogs::getTryText): its check-point
    // line, when it has one, starts a section, its script literal becomes a
    // piece of its own, and so does the fixed code after it.
    void appendWrapped(const QString& wrapped);
    // Appends a piece written from a shape; a piece may start where it does.
    void appendFilled(const FilledText& piece);
};

}  // namespace core
