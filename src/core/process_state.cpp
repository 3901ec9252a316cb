#include "core/process_state.h"

#include "core/exchange/excell.h"
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/model/style_slots.h"
#include "core/store/database.h"
#include "core/store/state_fields.h"

namespace core {

void resetProcessState() {
    // Every field in the table of the program's state, the window's pages
    // included where they are linked in; then what the fields alone cannot
    // say (a workbook to free, the access level's user, the style slots).
    StateFields::resetAll();
    Database::reset();
    Generator::reset();
    Excell::reset();
    FrameLogs::reset();
    FrameVisualization::reset();
}

}  // namespace core
