#pragma once

#include "core/checks/finding.h"
#include "core/store/levels.h"
#include "core/store/record_kinds.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// Checking a project: the machines are mapped as the VIEWER DATA page maps
// them, then the built-in checks and the user's rules look at the result.
// The CHECK page is the window half of this class; `corvane-batch check`
// calls the same run.
class FrameCheck {
  public:
    static inline const QString& ID = records::CHECK;
    // The CHECK page's two views (its menu entries).
    static inline const QString FINDINGS = QStringLiteral("FINDINGS");
    static inline const QString& RULES = records::CHECK_RULES;
    // The levels: findings need the level that sees mapped data, the rules
    // the level of the ALL scripts.
    static constexpr int FINDINGS_LEVEL = levels::CHECK_FINDINGS;
    static constexpr int RULES_LEVEL = levels::CHECK_RULES;

    struct Request {
        // The machines to check; empty: every machine. Findings about other
        // machines are left out then.
        QStringList machines;
        // A rules text to run in place of the project's (level 1).
        std::optional<QString> rules;
    };
    struct Report {
        Findings findings;  // in the order sortFindings gives
        QStringList machines;
        // The rules the rules text defines, in order; empty without rules.
        QStringList rules;
        // Whether a rules text ran (the project's, or the request's).
        bool rulesRan = false;
    };

    // Maps the machines, runs every check and returns the findings. Throws
    // AccessError below the levels above and CommandError for a machine
    // that is not defined. A cancelled run returns what it had; the caller
    // asks PythonHost::cancelRequested().
    static Report run(const Request& request);

    // The project's rules text; empty when it has none.
    static QString rulesText();
    // What the rules page shows while the project has no rules: a short
    // guide in comments. Storing it unchanged stores nothing.
    static QString defaultRulesText();
    // Stores the rules text (as CheckRules::store does); the default text
    // counts as no rules.
    static void saveRules(const QString& text);
};

}  // namespace core
