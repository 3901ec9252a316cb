/*
 * Keeps two row tables, one saying which data members of a component may be edited and one holding
 * the hand-entered value for each atto and enabled member. Both are rebuilt by laying stored
 * records over fresh rows made from the current definitions, so earlier choices survive while rows
 * for vanished members or attos drop out at the next store. The stored YES rows of the first table
 * decide which rows openEdits makes for the second. Setters act on the rows last built, so
 * UpdateEditsMatrix or openEdits has to run before them.
 */
#include "core/mapping/edits.h"
#include "core/store/state_fields.h"

#include "core/mapping/automapping.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

#include <QHash>

namespace core {

using namespace records;

thread_local QString FrameEditsConfig::CURRENT_SUBSYSTEM;
CORVANE_STATE_FIELD(FrameEditsConfig::CURRENT_SUBSYSTEM, RunTravel::Copied);
thread_local List FrameEditsConfig::MATRIX;
CORVANE_STATE_FIELD(FrameEditsConfig::MATRIX, RunTravel::Records);
thread_local QString FrameEdits::SYSTEM;
CORVANE_STATE_FIELD(FrameEdits::SYSTEM, RunTravel::Copied);
thread_local QString FrameEdits::SUBSYSTEM;
CORVANE_STATE_FIELD(FrameEdits::SUBSYSTEM, RunTravel::Copied);
thread_local List FrameEdits::MATRIX;
CORVANE_STATE_FIELD(FrameEdits::MATRIX, RunTravel::Records);

namespace {

// The first n fields of a record as one key.
QString keyOf(const List& fields, std::size_t n) {
    QStringList parts;
    for (std::size_t i = 0; i < n && i < fields.size(); ++i)
        parts.push_back(plainText(fields[i]));
    // The null character keeps field borders in the key: "a","bc" and "ab","c" would otherwise
    // join to the same text.
    return parts.join(QChar(0));
}

// Stored records of a root by their first n fields; the first one wins.
QHash<QString, Value> storedByKey(const List& root, std::size_t n) {
    QHash<QString, Value> stored;
    for (const Value& r : Database::get_root_matrix(root)) {
        const QString key = keyOf(r.list(), n);
        if (!stored.contains(key))
            stored.insert(key, r);
    }
    return stored;
}

}  // namespace

// ---- CONFIG EDITS

void FrameEditsConfig::UpdateEditsMatrix(const QString& component) {
    CURRENT_SUBSYSTEM = component;
    const QHash<QString, Value> stored = storedByKey({CONFIG_EDITS, component}, 3);
    MATRIX.clear();
    for (const QString& member : FrameDatabaseConfig::definitionNames(CONFIG_DATA)) {
        const List fields{CONFIG_EDITS, component, member, EDIT_NO};
        // The key stops before the fourth field, so a stored row is found whether it says YES or
        // NO; a member without one starts as NO.
        MATRIX.push_back(stored.value(keyOf(fields, 3), Value::makeList(fields)));
    }
}

void FrameEditsConfig::toggleRow(int row) {
    Database::requireLevel(levels::CONFIG_EDITS);
    if (row < 0 || row >= static_cast<int>(MATRIX.size()))
        return;
    const Value& record = MATRIX[static_cast<std::size_t>(row)];
    List& f = record.list();
    if (f.size() < 4)
        return;
    // Anything other than YES turns into YES, so an unexpected value in the field is settled by
    // the first toggle.
    Database::setRecordField(record, 3, f[3] == Value(EDIT_YES) ? EDIT_NO : EDIT_YES);
}

void FrameEditsConfig::storeRows() {
    Database::requireLevel(levels::CONFIG_EDITS);
    Database::replace_root_matrix({CONFIG_EDITS, CURRENT_SUBSYSTEM}, MATRIX);
}

// ---- DATA EDITS

QStringList FrameEdits::getEditDatas(const QString& component) {
    QStringList members;
    // Reads the stored records rather than MATRIX, so a row that UpdateEditsMatrix has just made
    // counts only once storeRows has run.
    for (const Value& row : Database::get_root_matrix({CONFIG_EDITS, component})) {
        const List& f = row.list();
        if (f.size() > 3 && f[3] == Value(EDIT_YES))
            members.push_back(plainText(f[2]));
    }
    return members;
}

Dict FrameEdits::candidateValues(const QString& machine) {
    Dict options;
    for (const Value& call : FrameAutomapping::getDefaultScriptsMatrix(machine)) {
        const List& f = call.list();
        Value& list = options[plainText(f[3])];
        if (list.isNone())
            list = Value::makeList();
        const Value text(plainText(f[4]));
        List& values = list.list();
        // Values are compared as text, and the linear search keeps call order: calls giving 5, 7,
        // 5 leave "5", "7".
        if (std::find(values.begin(), values.end(), text) == values.end())
            values.push_back(text);
    }
    return options;
}

void FrameEdits::openEdits(const QString& machine, const QString& component) {
    Database::requireLevel(levels::DATA_EDITS);
    // Both names are set before the rows are built because storeRows takes its root from them.
    SYSTEM = machine;
    SUBSYSTEM = component;
    const QStringList members = getEditDatas(component);
    const QHash<QString, Value> stored = storedByKey({DATA_EDITS, machine, component}, 5);
    MATRIX.clear();
    for (const Value& atto : Database::get_root_matrix({MACHINES, machine, component})) {
        const QString tag = atto.list().size() > 3 ? plainText(atto.list()[3]) : QString();
        for (const QString& member : members) {
            const List fields{DATA_EDITS, machine, component, tag, member, DUMMY_TAG};
            // Five key fields leave out the value, so an earlier edit is carried over whatever it
            // holds. Two attos and three enabled members give six rows, those without a record
            // starting at DUMMY_TAG.
            MATRIX.push_back(stored.value(keyOf(fields, 5), Value::makeList(fields)));
        }
    }
    storeRows();
}

void FrameEdits::setMemberValue(const QString& member, const QString& value) {
    Database::requireLevel(levels::DATA_EDITS);
    for (const Value& r : MATRIX) {
        if (r.list()[4] == Value(member))
            Database::setRecordField(r, 5, value);
    }
    storeRows();
}

void FrameEdits::setValueLike(int index, const QString& value) {
    Database::requireLevel(levels::DATA_EDITS);
    if (index < 0 || index >= static_cast<int>(MATRIX.size()))
        return;
    const List& clicked = MATRIX[static_cast<std::size_t>(index)].list();
    // Tag and member are copied out first because the clicked row is itself among the rows the
    // loop changes.
    const Value tag = clicked[3];
    const Value member = clicked[4];
    for (const Value& r : MATRIX) {
        if (r.list()[3] == tag && r.list()[4] == member)
            Database::setRecordField(r, 5, value);
    }
    storeRows();
}

void FrameEdits::setValues(const QList<EditValue>& values) {
    Database::requireLevel(levels::DATA_EDITS);
    // One pass indexes the rows by tag and member, so each edit needs no scan of its own. The
    // positions stay valid because only field 5 is written until storeRows regroups MATRIX at the
    // end. An edit that matches no row is skipped, and of two edits for the same pair the later
    // one wins.
    QHash<QString, std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < MATRIX.size(); ++i) {
        const List& f = MATRIX[i].list();
        rows[plainText(f[3]) + QChar(0) + plainText(f[4])].push_back(i);
    }
    for (const EditValue& v : values) {
        for (const std::size_t i : rows.value(v.tag + QChar(0) + v.member))
            Database::setRecordField(MATRIX[i], 5, v.value);
    }
    storeRows();
}

void FrameEdits::storeRows() {
    Database::requireLevel(levels::DATA_EDITS);
    // QHash has no dependable order, so the tags are listed separately as they first appear: rows
    // tagged A, B, A come out as A, A, B.
    QList<QString> order;
    QHash<QString, List> byTag;
    for (const Value& r : MATRIX) {
        const QString tag = plainText(r.list()[3]);
        if (!byTag.contains(tag))
            order.push_back(tag);
        byTag[tag].push_back(r);
    }
    MATRIX.clear();
    for (const QString& tag : order)
        MATRIX.insert(MATRIX.end(), byTag[tag].begin(), byTag[tag].end());
    Database::replace_root_matrix({DATA_EDITS, SYSTEM, SUBSYSTEM}, MATRIX);
}

}  // namespace core
