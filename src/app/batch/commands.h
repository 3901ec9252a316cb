#pragma once

#include "app/batch/command_kit.h"

namespace app::batch {

// One function per command of corvane-batch; the table in batch.cpp names
// them with their synopsis and level.
int configCommand(Context& c);
int mapCommand(Context& c);
int explainCommand(Context& c);
int generateCommand(Context& c);
int generateProjectCommand(Context& c);
int updateMethodsCommand(Context& c);
int saveCommand(Context& c);
int infoCommand(Context& c);
int engineExportCommand(Context& c);
int engineImportCommand(Context& c);
int generatorExportCommand(Context& c);
int generatorImportCommand(Context& c);
int generatorDeleteCommand(Context& c);
int manifestExportCommand(Context& c);
int manifestImportCommand(Context& c);
int showCommand(Context& c);
int diffCommand(Context& c);
int verifyCommand(Context& c);
int planCommand(Context& c);
int checkCommand(Context& c);

}  // namespace app::batch
