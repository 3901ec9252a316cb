#include "core/scripting/run_text.h"

#include "core/log/frame_logs.h"

namespace core {

RunText& RunText::operator+=(const RunText& more) {
    const qsizetype base = text.size();
    text += more.text;
    for (const qsizetype at : more.sections)
        sections.push_back(base + at);
    for (const qsizetype at : more.cuts)
        cuts.push_back(base + at);
    for (const Filled& piece : more.filled)
        filled.push_back({base + piece.start, base + piece.end, piece.shape});
    return *this;
}

void RunText::startSection() {
    sections.push_back(text.size());
}

void RunText::cut() {
    cuts.push_back(text.size());
}

void RunText::appendWrapped(const QString& wrapped) {
    // The wrapper is a line break, the check-point line (empty without a
    // check point), then the line that opens the script literal.
    static const QString checkPoint = QStringLiteral("\nFrameLogs.CHECK_POINT = ");
    static const QString literal = QStringLiteral("\nexec_string = \"\"\"");
    const qsizetype base = text.size();
    if (wrapped.startsWith(checkPoint))
        sections.push_back(base + 1);
    // The check point is escaped, so the first such line is the wrapper's.
    const qsizetype opening = wrapped.indexOf(literal);
    if (opening >= 0)
        cuts.push_back(base + opening + 1);
    // The code after the literal is the same in every wrapper: a piece all
    // of them share, compiled once.
    const QString& tail = FrameLogs::getTryTail();
    if (opening >= 0 && wrapped.endsWith(tail))
        cuts.push_back(base + wrapped.size() - tail.size());
    text.appendShared(wrapped);
}

void RunText::appendFilled(const FilledText& piece) {
    const qsizetype start = text.size();
    cuts.push_back(start);
    text += piece.text();
    if (auto shape = piece.shape())
        filled.push_back({start, text.size(), std::move(shape)});
}

}  // namespace core
