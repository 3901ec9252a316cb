/*
 * Builds the table of generator types by laying stored rows over the defined generator names, then
 * lets callers filter it, flip a row or save it. UpdateDefaults fills the per-thread MATRIX that
 * the other methods work on. generatorsOfType refreshes it first, while toggleType and storeTypes
 * take it as it stands, so a row index only means something against the last refresh.
 */
#include "core/generation/generator_config.h"
#include "core/store/levels.h"
#include "core/store/state_fields.h"

#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

#include <QHash>

namespace core {

using namespace records;

thread_local List FrameGeneratorProjectConfig::MATRIX;
CORVANE_STATE_FIELD(FrameGeneratorProjectConfig::MATRIX, RunTravel::Records);

void FrameGeneratorProjectConfig::UpdateDefaults() {
    QHash<QString, Value> stored;
    for (const Value& r : Database::get_root_matrix({ID})) {
        const List& f = r.list();
        // A row with fewer than three fields is passed over, so its generator falls back to
        // MACHINE; of two rows for one generator the later wins.
        if (f.size() >= 3 && f[1].isText())
            stored.insert(f[1].text(), r);
    }
    MATRIX.clear();
    for (const QString& g : FrameDatabaseConfig::definitionNames(CONFIG_GENERATOR)) {
        const auto it = stored.constFind(g);
        MATRIX.push_back(it != stored.constEnd() ? *it : Value::makeList({ID, g, MACHINE}));
    }
}

QStringList FrameGeneratorProjectConfig::generatorsOfType(const QString& type) {
    UpdateDefaults();
    QStringList out;
    for (const Value& row : MATRIX) {
        if (row.at(2) == Value(type))
            out.push_back(plainText(row.at(1)));
    }
    return out;
}

void FrameGeneratorProjectConfig::toggleType(int row) {
    Database::requireLevel(levels::CONFIG_GENERATORS);
    if (row < 0 || row >= static_cast<int>(MATRIX.size()))
        return;
    const Value& record = MATRIX[static_cast<std::size_t>(row)];
    List& f = record.list();
    if (f.size() < 3)
        return;
    Database::setRecordField(record, 2, f[2] == Value(PROJECT) ? MACHINE : PROJECT);
}

void FrameGeneratorProjectConfig::storeTypes() {
    Database::requireLevel(levels::CONFIG_GENERATORS);
    Database::replace_root_matrix({ID}, MATRIX);
}

}  // namespace core
