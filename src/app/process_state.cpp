#include "app/process_state.h"

#include "database/database.h"
#include "database/generator.h"
#include "pages/framework/frame_logs.h"
#include "pages/model/database_config.h"

namespace core {

void resetProcessState() {
    Database::reset();
    Generator::reset();
    FrameLogs::reset();
    FrameDatabaseConfig::reset();
}

}  // namespace core
