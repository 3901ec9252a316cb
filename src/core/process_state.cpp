#include "core/process_state.h"
#include "core/store/provenance.h"

#include "core/exchange/excell.h"
#include "core/files/generator.h"
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/edits.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/model/style_slots.h"
#include "core/store/database.h"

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
