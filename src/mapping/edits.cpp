/*
 * Reads which members may be edited by hand and which values a machine's scripts offer for them.
 * SUBSYSTEM has to be set before getEditDatas, which selects its rows by it.
 */
#include "mapping/edits.h"

#include "database/database.h"
#include "database/value_literal.h"
#include "mapping/automapping.h"

namespace core {

using namespace records;

QString FrameEdits::SYSTEM;
QString FrameEdits::SUBSYSTEM;

QStringList FrameEdits::getEditDatas() {
    QStringList members;
    for (const Value& row : Database::get_root_matrix({CONFIG_EDITS, SUBSYSTEM})) {
        const List& f = row.list();
        // A row too short to hold the flag counts as not enabled.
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
        // The first call for a member finds an empty entry and turns it into a list. Values A, B,
        // A then give A, B.
        if (list.isNone())
            list = Value::makeList();
        const Value text(plainText(f[4]));
        List& values = list.list();
        if (std::find(values.begin(), values.end(), text) == values.end())
            values.push_back(text);
    }
    return options;
}

void FrameEdits::reset() {
    SYSTEM.clear();
    SUBSYSTEM.clear();
}

}  // namespace core
