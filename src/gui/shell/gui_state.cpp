#include "shell/gui_state.h"

#include "app/process_state.h"
#include "generation/generator_pages.h"
#include "mapping/automapping_page.h"
#include "mapping/edits_page.h"
#include "pages/model/attos_page.h"
#include "pages/model/widgets/sketch_canvas.h"
#include "pages/model/sketch_config_page.h"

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
