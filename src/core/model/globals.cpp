/*
 * Holds the machine settings as a table with one row for each pair of defined machine and setting.
 * UpdateGlobalMatrix builds the table in MATRIX from the definitions and the stored records, and
 * the other methods read or change that copy. It must therefore run first, and again after a
 * change of definitions. MATRIX exists once per thread.
 */
#include "core/model/globals.h"
#include "core/store/levels.h"
#include "core/store/state_fields.h"

#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

#include <QHash>

namespace core {

using namespace records;

thread_local List FrameGlobals::MATRIX;
CORVANE_STATE_FIELD(FrameGlobals::MATRIX, RunTravel::Records);

void FrameGlobals::UpdateGlobalMatrix() {
    // Stored records by their first three fields; a later one wins.
    QHash<QString, Value> stored;
    for (const Value& r : Database::get_root_matrix({MACHINE_SETTINGS})) {
        const List& f = r.list();
        // Names are texts: only a text can equal one.
        if (f.size() < 3 || !f[1].isText() || !f[2].isText())
            continue;
        // The null character keeps the two names apart: without it "a" with "bc" and "ab" with "c"
        // would share a key.
        stored.insert(f[1].text() + QChar(0) + f[2].text(), r);
    }
    MATRIX.clear();
    const QStringList settings = FrameDatabaseConfig::definitionNames(CONFIG_GLOBAL);
    for (const QString& machine : FrameDatabaseConfig::definitionNames(CONFIG_SYSTEM)) {
        for (const QString& setting : settings) {
            const auto it = stored.constFind(machine + QChar(0) + setting);
            // A pair with no stored record gets a new row with DUMMY_TAG as its value, which
            // reaches the store only through storeSettings.
            MATRIX.push_back(it != stored.constEnd() ? *it
                                                     : Value::makeList({MACHINE_SETTINGS, machine,
                                                                        setting, DUMMY_TAG}));
        }
    }
}

Dict FrameGlobals::settingsOf(const QString& machine) {
    Dict d;
    for (const Value& row : MATRIX) {
        const List& f = row.list();
        if (f.size() > 3 && f[1] == Value(machine))
            d.set(plainText(f[2]), f[3]);
    }
    return d;
}

void FrameGlobals::setSettingForAll(const QString& setting, const QString& value) {
    Database::requireLevel(levels::MACHINE_SETTINGS);
    for (const Value& r : MATRIX) {
        List& f = r.list();
        if (f.size() > 3 && f[2] == Value(setting))
            Database::setRecordField(r, 3, value);
    }
}

void FrameGlobals::setSettingAt(int row, const QString& value) {
    Database::requireLevel(levels::MACHINE_SETTINGS);
    // Tested as a signed number, before the cast would turn -1 into a huge index.
    if (row < 0 || row >= static_cast<int>(MATRIX.size()))
        return;
    const Value& record = MATRIX[static_cast<std::size_t>(row)];
    List& f = record.list();
    if (f.size() > 3)
        Database::setRecordField(record, 3, value);
    storeSettings();
}

void FrameGlobals::storeSettings() {
    Database::requireLevel(levels::MACHINE_SETTINGS);
    // Replaces the whole kind, so stored records without a row in MATRIX go.
    Database::replace_root_matrix({MACHINE_SETTINGS}, MATRIX);
}

}  // namespace core
