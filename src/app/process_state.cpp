/*
 * Gathers the static reset calls of the store, the generator and five frames behind one function,
 * so a new class with process-wide state needs its reset added here.
 */
#include "app/process_state.h"

#include "database/database.h"
#include "database/generator.h"
#include "mapping/automapping.h"
#include "mapping/edits.h"
#include "pages/framework/frame_logs.h"
#include "pages/model/database_config.h"
#include "pages/model/globals.h"

namespace core {

void resetProcessState() {
    Database::reset();
    Generator::reset();
    FrameLogs::reset();
    FrameDatabaseConfig::reset();
    FrameGlobals::reset();
    FrameAutomapping::reset();
    FrameEdits::reset();
}

}  // namespace core
