#pragma once

#include "core/checks/finding.h"
#include "core/checks/project_view.h"

#include <QString>
#include <QStringList>

namespace core {

// What running a rules text found, and which rules it defines (in the
// order they were defined), atto rules and project rules alike.
struct RulesOutcome {
    Findings findings;
    QStringList rules;
};

// Runs the user's rules over the mapped project in one run of the
// interpreter (so Cancel and --timeout stop it as they stop a mapping).
// A rule that raises, returns something that is not a finding, or a rules
// text that does not compile becomes a finding; nothing of it escapes.
RulesOutcome runRules(const QString& rulesText, const ProjectView& project);

// The run text of a rules run: the host's own code, then the rules text as
// an escaped literal (never as code of the run text itself).
QString rulesRunText(const QString& rulesText);

// The data a rules run hands to Python: machines, components, members,
// settings and one [machine, component, tag, data] per mapped atto.
Value rulesRunData(const ProjectView& project);

}  // namespace core
