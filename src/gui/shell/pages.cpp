#include "gui/shell/pages.h"

#include "core/store/database.h"
#include "gui/pages/checks/check_page.h"
#include "gui/pages/colors/frame_colors_page.h"
#include "gui/pages/generation/generator_pages.h"
#include "gui/pages/generation/generators_export_page.h"
#include "gui/pages/generation/genescripts_page.h"
#include "gui/pages/mapping/automapping_page.h"
#include "gui/pages/mapping/edits_page.h"
#include "gui/pages/mapping/mapscripts_page.h"
#include "gui/pages/model/attos_page.h"
#include "gui/pages/model/database_config_page.h"
#include "gui/pages/model/globals_page.h"
#include "gui/pages/model/sketch_config_page.h"
#include "gui/pages/model/viewers_page.h"

namespace gui {

namespace {

template <class Page>
std::unique_ptr<Frames> make() {
    return std::make_unique<Page>();
}

// Every page of the window, in registry order (the order of the page menus).
// Window halves under src/gui/pages/, engine halves under src/core/.
// clang-format off
// page identifier          class                          window half                   engine half
// "FRAME COLORS"           FrameVisualization             colors/frame_colors_page      model/style_slots
// "ADD"                    FrameDatabaseConfig            model/database_config_page    model/database_config
// "MACHINES"               FrameAttos                     model/attos_page              model/attos
// "MACHINE SETTINGS"       FrameGlobals                   model/globals_page            model/globals
// "VISUALIZATION"          FrameSketchConfig              model/sketch_config_page      model/attos
// "VIEWER CHILDS"          FrameChilds                    model/viewers_page            mapping/automapping
// "VIEWER DATA"            FrameData                      model/viewers_page            model/data
// "DEFAULT DATA"           FrameMapscripts                mapping/mapscripts_page       mapping/mapscripts
// "MAPPING"                FrameAutomapping               mapping/automapping_page      mapping/automapping
// "CONFIG EDITS"           FrameEditsConfig               mapping/edits_page            mapping/edits
// "DATA EDITS"             FrameEdits                     mapping/edits_page            mapping/edits
// "GENESCRIPTS"            FrameGeneratorScripts          generation/genescripts_page   generation/genescripts
// "GENERATE MACHINE FILES" FrameGenerator                 generation/generator_pages    generation/generator_engine
// "GENERATE PROJECT FILES" FrameGeneratorProject          generation/generator_pages    generation/generator_engine
// "CONFIG GENERATORS"      FrameGeneratorProjectConfig    generation/generator_pages    generation/generator_config
// "GENERATORS EXPORT"      FrameExportGeneratorLibraries  generation/generators_export_page  exchange/exchange_files
// "CHECK"                  FrameCheck                     checks/check_page             checks/check_run
// clang-format on
// The sketch canvas lives with the machines page (model/sketch_canvas); the
// widget kit every page builds from lives in src/gui/kit/.
struct PageEntry {
    const QString& id;
    std::unique_ptr<Frames> (*create)();
};

const PageEntry kPages[] = {
    {core::records::FRAME_COLORS, make<FrameVisualization>},
    {core::records::ADD, make<FrameDatabaseConfig>},
    {core::records::MACHINES, make<FrameAttos>},
    {core::records::MACHINE_SETTINGS, make<FrameGlobals>},
    {core::records::VISUALIZATION, make<FrameSketchConfig>},
    {core::records::VIEWER_CHILDS, make<FrameChilds>},
    {core::records::VIEWER_DATA, make<FrameData>},
    {core::records::DEFAULT_DATA, make<FrameMapscripts>},
    {core::records::PAGE_MAPPING, make<FrameAutomapping>},
    {core::records::CONFIG_EDITS, make<FrameEditsConfig>},
    {core::records::DATA_EDITS, make<FrameEdits>},
    {core::records::GENESCRIPTS, make<FrameGeneratorScripts>},
    {core::records::PAGE_GENERATE_MACHINE_FILES, make<FrameGenerator>},
    {core::records::PAGE_GENERATE_PROJECT_FILES, make<FrameGeneratorProject>},
    {core::records::CONFIG_GENERATORS, make<FrameGeneratorProjectConfig>},
    {core::records::PAGE_GENERATORS_EXPORT, make<FrameExportGeneratorLibraries>},
    {core::records::CHECK, make<FrameCheck>},
};

}  // namespace

std::vector<std::unique_ptr<Frames>> createPages() {
    std::vector<std::unique_ptr<Frames>> pages;
    for (const PageEntry& entry : kPages) {
        pages.push_back(entry.create());
        // The table and the pages' own identifiers must agree.
        Q_ASSERT(pages.back()->id == entry.id);
    }
    return pages;
}

}  // namespace gui
