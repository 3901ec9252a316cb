/*
 * Walks a script once from left to right and records where a surrounding non-raw literal would
 * change it. A backslash is consumed together with the character after it when the two form an
 * escape, so the second half is never examined again: in \\n the pair is the two backslashes and
 * the n is plain text. Other backslashes, as in \d, pass unreported.
 */
#include "core/checks/script_embedding.h"

namespace core {

namespace {

// The characters after a backslash that a non-raw string literal reads as
// an escape (an octal digit starts one too).
bool startsEscape(QChar c) {
    static const QString kEscapes = QStringLiteral("\n\\'\"abfnrtvxNuU");
    return kEscapes.contains(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('7'));
}

}  // namespace

std::vector<EmbeddingChange> embeddingChanges(const QString& script) {
    std::vector<EmbeddingChange> changes;
    int line = 1;
    // Lines are visited in ascending order, so comparing with the last entry is enough to keep one
    // change per line, the leftmost.
    auto note = [&changes](int at, QString written, QString explanation) {
        if (changes.empty() || changes.back().line != at)
            changes.push_back({at, std::move(written), std::move(explanation)});
    };
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (c == QLatin1Char('\\') && i + 1 < n && startsEscape(script[i + 1])) {
            const QChar next = script[i + 1];
            if (next == QLatin1Char('\n')) {
                note(line, QStringLiteral("\\"),
                     QStringLiteral("a backslash at the end of the line joins it with the next "
                                    "line before the script is compiled"));
                // The skip below takes this newline past the branch that counts lines; uncounted
                // here, each later line number would be one too low.
                ++line;
            } else {
                const QString written = QStringLiteral("\\") + next;
                note(line, written,
                     QStringLiteral("%1 is read as an escape before the script is compiled, so "
                                    "the script gets another character there: write \\%1")
                         .arg(written));
            }
            ++i;  // the escaped character is taken with the backslash
        } else if (c == QLatin1Char('"') && script.mid(i, 3) == QLatin1String("\"\"\"")) {
            note(line, QStringLiteral("\"\"\""),
                 QStringLiteral("\"\"\" reaches the script followed by a blank"));
            // With the loop's own step this passes all three quotes, so six in a row are two runs.
            i += 2;
        }
    }
    return changes;
}

}  // namespace core
