#pragma once

#include "core/store/value.h"

#include <QString>

namespace core {

// The project's check rules as the store keeps them: one record
// [CHECK, RULES, text]. Nothing here creates the kind when it is missing,
// so a project whose user never wrote rules keeps exactly the records, and
// its files exactly the bytes, it had before.
class CheckRules {
  public:
    // The stored rules text; empty when the project has none.
    static QString text();
    // Stores the text as the project's rules. A text of blanks only removes
    // the record, and the kind with it, as if rules had never been written.
    static void store(const QString& text);
    // The rules record as an engine file carries it; none without rules.
    static List records();
    // After an import put its rules record in front: the first one stays,
    // the others go (the engine's rules replace the project's).
    static void keepFirst();
};

}  // namespace core
