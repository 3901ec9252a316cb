/*
 * Maps the requested machines, turns the errors the mapping logged into findings, adds those of
 * the built-in checks and the rules, and returns everything sorted in one report. The log is the
 * channel between mapping and findings: run notes its size before each machine and parses just
 * what was added since. The project is read once, after the mapping loop, and the built-in checks
 * and the rules both work on that one ProjectView.
 */
#include "core/checks/check_run.h"

#include "core/checks/builtin_checks.h"
#include "core/checks/mapping_log.h"
#include "core/checks/project_view.h"
#include "core/checks/rules_run.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/model/database_config.h"
#include "core/scripting/python_host.h"
#include "core/store/check_rules.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QSet>

namespace core {

using namespace records;

namespace {

// The error rows the mapping of one machine wrote, as findings. When the
// pass did not finish, its last error is what ended it.
void mappingErrors(const QString& machine, const QString& log, bool finished, Findings& out) {
    const std::vector<MappingLogEntry> entries = mappingLogEntries(log);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MappingLogEntry& entry = entries[i];
        // Severity keeps its default, so each logged mapping failure counts as an error.
        Finding f;
        f.rule = QStringLiteral("mapping-error");
        f.machine = machine;
        f.tag = entry.tag;
        f.component = entry.component;
        f.member = entry.member;
        switch (entry.place) {
            case MappingLogEntry::Place::Atto:
                f.message = QStringLiteral("the table script of %1 failed: ").arg(entry.tag);
                break;
            case MappingLogEntry::Place::TableEntry:
                f.message = QStringLiteral(
                                "the default-table entry of %1 failed for %2, which "
                                "stays unassigned")
                                .arg(entry.member, entry.tag);
                break;
            case MappingLogEntry::Place::AllScript:
                f.message = QStringLiteral("the ALL script failed: ");
                break;
            case MappingLogEntry::Place::Machine:
                f.message = QStringLiteral("the mapping of %1 failed: ").arg(machine);
                break;
        }
        // Replaces the message chosen above for the last entry of an unfinished pass. With two
        // entries, i = 1 gives 2 == 2, so the second one reports the end of the mapping and the
        // first keeps its own message.
        if (!finished && i + 1 == entries.size()) {
            f.message = QStringLiteral(
                            "the mapping of %1 ended%2, and none of its values was "
                            "written: ")
                            .arg(machine, entry.tag.isEmpty() ? QString()
                                                              : QStringLiteral(" at ") + entry.tag);
        }
        // A table entry's message is already a full sentence, so after a finished pass nothing is
        // added; the other messages end in a colon and need the error text.
        if (entry.place != MappingLogEntry::Place::TableEntry || !finished)
            f.message += entry.error;
        out.push_back(std::move(f));
    }
}

// The value each finding on a mapped value is about.
void attachValues(const ProjectView& project, Findings& findings) {
    QHash<QString, const Dict*> data;  // machine + "\0" + tag -> data
    for (const Value& row : project.dataRows) {
        const List& f = row.list();
        // The NUL between the names keeps machine "A" with tag "BC" apart from "AB" with "C".
        // Field 4 can be read as a dict unchecked because ProjectView::read admits no other rows.
        // The stored pointers reach into project.dataRows, which must outlive this map.
        data.insert(plainText(f[1]) + QChar(0) + plainText(f[3]), &f[4].dict());
    }
    for (Finding& finding : findings) {
        if (finding.member.isEmpty() || finding.tag.isEmpty())
            continue;
        const Dict* values = data.value(finding.machine + QChar(0) + finding.tag);
        // A machine whose mapping did not finish has no data rows, so its findings keep no value.
        // hasValue tells a mapped value that is empty from none at all.
        const Value* value = values ? values->find(finding.member) : nullptr;
        if (value) {
            finding.value = plainText(*value);
            finding.hasValue = true;
        }
    }
}

}  // namespace

FrameCheck::Report FrameCheck::run(const Request& request) {
    Database::requireLevel(FINDINGS_LEVEL);
    if (request.rules)
        Database::requireLevel(RULES_LEVEL);
    const QStringList defined = FrameDatabaseConfig::definitionNames(CONFIG_SYSTEM);
    // Every name is checked before the first machine is mapped, so an unknown name stops the run
    // with nothing mapped.
    for (const QString& machine : request.machines) {
        if (!defined.contains(machine))
            throw CommandError(QStringLiteral("NO MACHINE NAMED ") + machine);
    }
    PythonHost::requireScriptsAllowed();
    Report report;
    report.machines = request.machines.isEmpty() ? defined : request.machines;
    // A machine named twice in the request would otherwise be mapped twice and its mapping errors
    // listed twice.
    report.machines.removeDuplicates();

    // The machines are mapped as the VIEWER DATA page maps them; what the
    // mapping logs about them becomes findings.
    Findings findings;
    QStringList mapped;
    // Outside the try below: an exception here leaves run and does not become a finding.
    FrameMapscripts::UpdateAllScriptTableDicts();
    {
        RunProgress::MachineLoop progress(static_cast<int>(report.machines.size()));
        for (const QString& machine : report.machines) {
            // The mapping must append to the log for this to hold: if the log has 500 characters
            // now, mid(500) below is this machine's part alone.
            const qsizetype logStart = FrameLogs::LOG_TEXT.size();
            // A failure before the first atto is the machine's, not the
            // last atto's of the machine before.
            FrameLogs::CHECK_POINT = QStringLiteral("CHECK - MAPPING OF ") + machine;
            bool finished = true;
            try {
                FrameAutomapping::MappingData(machine);
                FrameAutomapping::MappingEdits(machine);
            } catch (const std::exception& e) {
                // Logged first, so that mappingErrors finds the failure as the last entry of this
                // machine's part of the log.
                FrameAutomapping::logFailure(e);
                finished = false;
            }
            // Tested ahead of mappingErrors, so a pass cut short by the cancel is not turned into
            // mapping errors.
            if (PythonHost::cancelRequested())
                return report;
            // An unfinished pass wrote no values, so the rows the store still holds for that
            // machine are older than this run and must not reach the checks.
            if (finished)
                mapped.push_back(machine);
            mappingErrors(machine, FrameLogs::LOG_TEXT.mid(logStart), finished, findings);
            progress.machineDone();
        }
    }

    const ProjectView project = ProjectView::read(report.machines, mapped);
    for (Finding& f : builtinChecks(project))
        findings.push_back(std::move(f));

    // A rules text in the request wins even when it is empty: then no rules run, and the project's
    // text is not used instead.
    const QString rules = request.rules ? *request.rules : CheckRules::text();
    if (!rules.trimmed().isEmpty()) {
        RulesOutcome outcome = runRules(rules, project);
        report.rulesRan = true;
        report.rules = std::move(outcome.rules);
        for (Finding& f : outcome.findings)
            findings.push_back(std::move(f));
    }

    // Asked for some machines: what is about the others is left out.
    if (!request.machines.isEmpty()) {
        // The checks and rules may report on machines that were not asked for. With only M1
        // requested, a finding on M2 is dropped, while one without a machine stays.
        const QSet<QString> checked(report.machines.begin(), report.machines.end());
        std::erase_if(findings, [&checked](const Finding& f) {
            return !f.machine.isEmpty() && !checked.contains(f.machine);
        });
    }
    attachValues(project, findings);
    // Sorted last, once the findings of all sources are in one list.
    sortFindings(findings);
    report.findings = std::move(findings);
    return report;
}

QString FrameCheck::rulesText() {
    return CheckRules::text();
}

// Each line is a Python comment, so running this text would define no rules.
QString FrameCheck::defaultRulesText() {
    return QStringLiteral(
        "# CHECK RULES: Python functions that look at the mapped project.\n"
        "# @atto_rule runs a function once per atto (@atto_rule(\"MOTOR\") for one\n"
        "# component only); it gets atto.machine, atto.tag, atto.component, atto.data\n"
        "# and atto.settings. @project_rule runs a function once with the project.\n"
        "# A rule returns error(message, member), warning(...), note(...), a list of\n"
        "# them, or None.");
}

// The comparison is exact: the guide with a single character changed is stored as the project's
// rules.
void FrameCheck::saveRules(const QString& text) {
    Database::requireLevel(RULES_LEVEL);
    CheckRules::store(text == defaultRulesText() ? QString() : text);
}

}  // namespace core
