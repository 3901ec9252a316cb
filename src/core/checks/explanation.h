#pragma once

#include <QString>
#include <QStringList>

namespace core {

// Where the values of one atto came from, as the VIEWER DATA page shows it
// after mapping on entry (corvane-batch explain and the Python module's
// explain print it).

// Maps the machine as the VIEWER DATA page does, on a clean log. False when
// the mapping did not finish (its failure is logged).
bool mapForExplanation(const QString& machine);

// The explanation lines after mapForExplanation: each member's value with
// the steps that wrote it (all members when `members` is empty), then the
// error rows of the mapping that touched the atto. Throws CommandError when
// the machine has no such atto or the atto no such member.
QStringList explanationLines(const QString& machine, const QString& tag, const QStringList& members,
                             bool finished);

}  // namespace core
