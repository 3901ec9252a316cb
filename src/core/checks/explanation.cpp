#include "core/checks/explanation.h"

#include "core/checks/mapping_log.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/record_kinds.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

namespace core {

bool mapForExplanation(const QString& machine) {
    requireScriptNames();
    FrameLogs::ClearLog();
    FrameLogs::ERROR_FOUND = false;
    try {
        FrameMapscripts::UpdateAllScriptTableDicts();
        FrameAutomapping::MappingData(machine);
        FrameAutomapping::MappingEdits(machine);
    } catch (const std::exception& e) {
        FrameAutomapping::logFailure(e);
        return false;
    }
    return true;
}

// When the mapping went wrong, the error rows that touched the atto follow
// the values: those of its own table script and table entries, and those of
// the ALL scripts and of the whole pass, which may touch any atto.
QStringList explanationLines(const QString& machine, const QString& tag, const QStringList& members,
                             bool finished) {
    bool onMachine = false;
    for (const Value& atto : Database::get_root_matrix({records::MACHINES, machine})) {
        onMachine |= atto.list().size() > 3 && plainText(atto.at(3)) == tag;
    }
    // A pass that did not finish wrote no values: what the store holds is
    // older than this mapping.
    const List rows = Database::get_root_matrix({records::VIEWER_DATA, machine});
    const Value* data = nullptr;
    if (finished) {
        for (const Value& row : rows) {
            if (row.list().size() > 4 && plainText(row.at(3)) == tag && row.at(4).isDict()) {
                data = &row.at(4);
                break;
            }
        }
    }
    if (!data && !(onMachine && !finished))
        throw CommandError(QStringLiteral("NO ATTO %1 IN MACHINE %2").arg(tag, machine));
    QStringList lines;
    if (data) {
        const QStringList shown = members.isEmpty() ? data->dict().keys() : members;
        for (const QString& member : shown) {
            const Value* value = data->dict().find(member);
            if (!value)
                throw CommandError(QStringLiteral("NO DATA MEMBER NAMED ") + member);
            lines.push_back(Provenance::describe(machine, tag, member, plainText(*value)));
        }
    } else {
        lines.push_back(QStringLiteral("THE MAPPING OF %1 ENDED BEFORE ANY VALUE OF %2 WAS WRITTEN")
                            .arg(machine, tag));
    }
    const std::vector<MappingLogEntry> entries = mappingLogEntries(FrameLogs::LOG_TEXT);
    if (entries.empty())
        return lines;
    QStringList touching;
    for (const MappingLogEntry& entry : entries) {
        if (entry.touches(tag))
            touching += entry.rows;
    }
    if (touching.isEmpty()) {
        lines.push_back(QStringLiteral("NO ERROR ROW OF %1 TOUCHED %2").arg(machine, tag));
    } else {
        lines.push_back(QStringLiteral("ERROR ROWS OF %1 THAT TOUCHED %2:").arg(machine, tag));
        lines += touching;
    }
    return lines;
}

}  // namespace core
