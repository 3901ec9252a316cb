#include "gui/shell/gui_state.h"

#include "core/process_state.h"
#include "gui/pages/model/sketch_items.h"

namespace gui {

void resetGuiState() {
    // The pages' fields are in the program's table: the core's reset resets
    // them with its own. The sketch items own widgets, which go with them.
    core::resetProcessState();
    Attos::reset();
}

}  // namespace gui
