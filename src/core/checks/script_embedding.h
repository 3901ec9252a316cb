#pragma once

#include <QString>

#include <vector>

namespace core {

// Scripts reach their run text as the body of a triple-quoted, non-raw
// string literal (the script wrapper): a backslash escape in the script is
// read once by that literal before the script is compiled, and each run of
// three double quotes gains a blank. One change per line of the script
// where that happens, with what the user wrote there.
struct EmbeddingChange {
    int line = 0;         // from 1
    QString written;      // the characters the literal reads differently
    QString explanation;  // what becomes of them, and what to write instead
};

std::vector<EmbeddingChange> embeddingChanges(const QString& script);

}  // namespace core
