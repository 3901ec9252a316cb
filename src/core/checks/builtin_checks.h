#pragma once

#include "core/checks/finding.h"
#include "core/checks/project_view.h"

namespace core {

// The checks that need no script, on the project as mapped: what each one
// finds is listed with its identifier in the user guide. Findings about
// machines are made for the checked machines only.
Findings builtinChecks(const ProjectView& project);

// Whether a library text holds code (a line that is neither blank nor a
// comment); a file holding only the banner a generation writes does not.
bool holdsCode(const QString& text);

}  // namespace core
