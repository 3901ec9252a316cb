/*
 * Builds the placeholder dictionary that UpdateAllScriptTableDicts fills with stored expressions,
 * so its keys decide which entries survive.
 */
#include "core/model/data.h"

#include "core/model/database_config.h"

namespace core {

Dict FrameData::GetDummyDict() {
    Dict d;
    d.set(NUM_GENERAL, DUMMY_TAG);
    d.set(NUM_SYSTEM, DUMMY_TAG);
    for (const QString& member : FrameDatabaseConfig::definitionNames(records::CONFIG_DATA)) {
        d.set(member, DUMMY_TAG);
    }
    return d;
}

}  // namespace core
