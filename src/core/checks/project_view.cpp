/*
 * Gathers the project's records into lists, sets and lookup tables that the checks can read
 * without going back to the store. read makes one pass per record kind, skipping records too short
 * to use, and joins the data rows to the attos last, because that step needs the tag order built
 * from the MACHINES records.
 */
#include "core/checks/project_view.h"

#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

namespace core {

using namespace records;

const List& ProjectView::recordsOf(const QString& kind) {
    // Static, so the reference returned for a missing kind stays valid after the call.
    static const List kNone;
    const Value* found = Database::list_of_tags.dict().find(kind);
    return found && found->isList() ? found->list() : kNone;
}

namespace {

// Field i of a record as text, or an empty text when it has no such field.
QString field(const Value& record, std::size_t i) {
    return record.isList() && record.list().size() > i ? plainText(record.list()[i]) : QString();
}

}  // namespace

ProjectView ProjectView::read(const QStringList& checkedMachines,
                              const QStringList& mappedMachines) {
    ProjectView v;
    for (const Value& r : recordsOf(ADD)) {
        if (!r.isList() || r.list().size() < ADD_FIELDS)
            continue;
        const QString list = field(r, 1);
        const QString name = field(r, 2);
        if (list == CONFIG_SYSTEM)
            v.machines.push_back(name);
        else if (list == CONFIG_COMPONENT)
            v.components.push_back(name);
        else if (list == CONFIG_DATA)
            v.members.push_back(name);
        else if (list == CONFIG_GLOBAL)
            v.settings.push_back(name);
        else if (list == CONFIG_GENERATOR)
            v.generators.push_back(name);
    }
    v.machineSet = QSet<QString>(v.machines.begin(), v.machines.end());
    v.componentSet = QSet<QString>(v.components.begin(), v.components.end());
    v.memberSet = QSet<QString>(v.members.begin(), v.members.end());
    v.generatorSet = QSet<QString>(v.generators.begin(), v.generators.end());
    // Every generator gets the default type first; the pass below overwrites it where a type is
    // stored, and the last such record wins.
    for (const QString& g : v.generators)
        v.generatorType.insert(g, GENERATOR_TYPE_MACHINE);
    for (const Value& r : recordsOf(CONFIG_GENERATORS)) {
        if (v.generatorSet.contains(field(r, 1)) && r.list().size() >= 3)
            v.generatorType.insert(field(r, 1), field(r, 2));
    }
    for (const Value& r : recordsOf(MACHINES)) {
        if (!r.isList() || r.list().size() < 4)
            continue;
        const QString machine = field(r, 1);
        const QString tag = field(r, 3);
        auto& tags = v.attos[machine];
        // A tag listed twice on a machine keeps its first position in tagsOf but takes the
        // component of its last record.
        if (!tags.contains(tag))
            v.tagsOf[machine].push_back(tag);
        tags.insert(tag, field(r, 2));
    }
    for (const Value& r : recordsOf(MACHINE_SETTINGS)) {
        if (r.isList() && r.list().size() >= MACHINE_SETTINGS_FIELDS)
            v.settingValues[field(r, 1)].insert(field(r, 2), r.list()[3]);
    }
    v.checked = checkedMachines;
    // Rows of machines that were not mapped to the end are left out, as they date from an earlier
    // mapping.
    const QSet<QString> mapped(mappedMachines.begin(), mappedMachines.end());
    QHash<QString, QHash<QString, Value>> rows;  // machine -> tag -> data row
    for (const Value& r : recordsOf(VIEWER_DATA)) {
        if (r.isList() && r.list().size() > 4 && r.list()[4].isDict() &&
            mapped.contains(field(r, 1))) {
            QHash<QString, Value>& ofMachine = rows[field(r, 1)];
            // The first row of a tag wins, the same choice explanationLines makes.
            if (!ofMachine.contains(field(r, 3)))
                ofMachine.insert(field(r, 3), r);
        }
    }
    for (const QString& machine : checkedMachines) {
        const auto ofMachine = rows.constFind(machine);
        if (ofMachine == rows.constEnd())
            continue;
        // Walking the atto tags instead of the rows gives atto order and drops rows whose tag the
        // machine no longer has. For tags T1, T2 and stored rows T2, T9, T1, dataRows receives T1,
        // then T2.
        for (const QString& tag : v.tagsOf.value(machine)) {
            const auto row = ofMachine->constFind(tag);
            if (row != ofMachine->constEnd())
                v.dataRows.push_back(*row);
        }
    }
    return v;
}

}  // namespace core
