#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace core {

// One thing a check found. Where it is: a machine, a tag and a member, any
// of them empty when the finding is not about one (a script, a generator,
// the whole project); the component of the tag when there is one.
struct Finding {
    enum class Severity { Error, Warning, Note };
    Severity severity = Severity::Error;
    // A built-in check's identifier ("orphan-data-edit"), a rule's function
    // name ("motor_voltage"), or "rules-text" for the rules text itself.
    QString rule;
    QString machine;
    QString tag;
    QString component;
    QString member;
    QString message;
    // The line of the script or rules text the finding is about; 0: none.
    int line = 0;
    // The member's mapped value, when the finding is about one that was mapped.
    QString value;
    bool hasValue = false;
};

using Findings = std::vector<Finding>;

// "error", "warning", "note".
QString severityName(Finding::Severity severity);

// The order every report lists findings in: errors, warnings, notes; then
// by machine, tag, member, rule, message and line, each in text order, the
// findings about no machine (or no tag, no member) first.
void sortFindings(Findings& findings);

// How many findings there are of the severity.
int countOf(const Findings& findings, Finding::Severity severity);

// The identifiers of the built-in checks, in the order the user guide and
// the JUnit report list them.
const QStringList& builtinCheckIds();
// The identifier of findings about the rules text itself.
inline const QString kRulesTextId = QStringLiteral("rules-text");

}  // namespace core
