#include "app/process_state.h"
#include "mapping/provenance.h"

#include "database/database.h"
#include "database/excell.h"
#include "database/generator.h"
#include "generation/generator_config.h"
#include "generation/generator_engine.h"
#include "mapping/automapping.h"
#include "mapping/edits.h"
#include "pages/framework/frame_logs.h"
#include "pages/framework/style_slots.h"
#include "pages/model/database_config.h"
#include "pages/model/globals.h"

namespace core {

void resetProcessState() {
    Database::reset();
    Generator::reset();
    Excell::reset();
    FrameLogs::reset();
    Provenance::reset();
    FrameDatabaseConfig::reset();
    FrameVisualization::reset();
    FrameGlobals::reset();
    FrameAutomapping::reset();
    FrameEditsConfig::reset();
    FrameEdits::reset();
    FrameGenerator::reset();
    FrameGeneratorProjectConfig::reset();
}

}  // namespace core
