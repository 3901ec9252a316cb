#include "gui/shell/gui_state.h"

#include "core/process_state.h"
#include "gui/pages/generation/generator_pages.h"
#include "gui/pages/mapping/automapping_page.h"
#include "gui/pages/mapping/edits_page.h"
#include "gui/pages/model/attos_page.h"
#include "gui/pages/model/sketch_canvas.h"
#include "gui/pages/model/sketch_config_page.h"

namespace gui {

void resetGuiState() {
    core::resetProcessState();
    Attos::reset();
    FrameAttos::reset();
    FrameSketchConfig::reset();
    FrameEdits::reset();
    FrameAutomapping::reset();
    FrameGenerator::reset();
}

}  // namespace gui
