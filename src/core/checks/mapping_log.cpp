/*
 * Cuts log text into entries, one per error or failed default-table entry, so that callers need
 * not know the row formats. mappingLogEntries walks the rows once, and the flag `open` decides
 * whether an error row joins the entry before it; placeOf reads from the check point which script
 * was running.
 */
#include "core/checks/mapping_log.h"

namespace core {

namespace {

const QString kErrorRow = QStringLiteral("<---ERROR--->");
const QString kErrorPoint = QStringLiteral("<---ERROR--->Error Point at ");
const QString kErrorText = QStringLiteral("<---ERROR--->Error: ");
const QString kTableEntry = QStringLiteral("<---STATUS--->Error Mapping: ");
// The check points a data pass sets: an atto's table script, the ALL scripts.
const QString kTableScript = QStringLiteral("TABLE SCRIPT - ");
// Begins with kTableScript, so placeOf has to test for it first.
const QString kAllScript = QStringLiteral("TABLE SCRIPT - ALL");

void placeOf(MappingLogEntry& entry, const QString& checkPoint) {
    if (checkPoint.startsWith(kAllScript)) {
        entry.place = MappingLogEntry::Place::AllScript;
        return;
    }
    // Any check point not recognised here leaves the entry at its default place, Machine.
    if (!checkPoint.startsWith(kTableScript))
        return;
    // "TABLE SCRIPT - {component} - {tag}": names hold no " - ".
    const QStringList parts = checkPoint.mid(kTableScript.size()).split(QStringLiteral(" - "));
    // "TABLE SCRIPT - MOTOR - T1" leaves "MOTOR - T1" after the prefix, which splits into
    // component MOTOR and tag T1.
    if (parts.size() == 2 && !parts[1].isEmpty()) {
        entry.place = MappingLogEntry::Place::Atto;
        entry.component = parts[0];
        entry.tag = parts[1];
    }
}

}  // namespace

bool MappingLogEntry::touches(const QString& atto) const {
    switch (place) {
        case Place::Atto:
        case Place::TableEntry:
            return tag == atto;
        case Place::AllScript:
        case Place::Machine:
            return true;
    }
    return false;
}

std::vector<MappingLogEntry> mappingLogEntries(const QString& log) {
    std::vector<MappingLogEntry> entries;
    bool open = false;  // the last entry may take the rows that follow it
    for (const QString& row : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Tested before the general error row: this prefix starts with kErrorRow too, and a second
        // error would otherwise be added to the first one's entry.
        if (row.startsWith(kErrorPoint)) {
            MappingLogEntry entry;
            placeOf(entry, row.mid(kErrorPoint.size()));
            entry.rows.push_back(row);
            entries.push_back(std::move(entry));
            open = true;
        } else if (open && row.startsWith(kErrorRow)) {
            MappingLogEntry& entry = entries.back();
            entry.rows.push_back(row);
            // The first error text is kept; later ones are still found in rows.
            if (row.startsWith(kErrorText) && entry.error.isEmpty())
                entry.error = row.mid(kErrorText.size());
        } else if (row.startsWith(kTableEntry)) {
            // "{component} -> {member} -> {tag}"
            MappingLogEntry entry;
            entry.place = MappingLogEntry::Place::TableEntry;
            const QStringList parts = row.mid(kTableEntry.size()).split(QStringLiteral(" -> "));
            // value() gives an empty text for a missing part, so a shortened row still makes an
            // entry.
            entry.component = parts.value(0);
            entry.member = parts.value(1);
            entry.tag = parts.value(2).trimmed();
            entry.error = QStringLiteral("the default-table entry failed");
            entry.rows.push_back(row);
            entries.push_back(std::move(entry));
            // A table entry is a single row, so error rows after it are not added to it.
            open = false;
        } else {
            open = false;
        }
    }
    return entries;
}

}  // namespace core
