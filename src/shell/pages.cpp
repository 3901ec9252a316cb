/*
 * Creates the program's pages in a fixed order and hands their ownership to the caller. Each page
 * enters the static registry of Frames as it is constructed, and the menus and the tree read the
 * pages from there, so the order of the lines below also shapes what they show.
 */
#include "shell/pages.h"

#include "database/database.h"
#include "generation/generator_pages.h"
#include "generation/genescripts_page.h"
#include "mapping/automapping_page.h"
#include "mapping/edits_page.h"
#include "mapping/mapscripts_page.h"
#include "pages/framework/visualization_page.h"
#include "pages/model/attos_page.h"
#include "pages/model/database_config.h"
#include "pages/model/database_config_page.h"
#include "pages/model/globals_page.h"
#include "pages/model/sketch_config_page.h"
#include "pages/model/viewers_page.h"

namespace gui {

using namespace core::records;

std::vector<std::unique_ptr<Frames>> createPages() {
    // The registry keeps plain pointers to the pages. The vector may move its unique_ptrs as it
    // grows, but the pages stay where they are, so those pointers hold as long as the caller keeps
    // the vector.
    std::vector<std::unique_ptr<Frames>> pages;
    // Moving a line changes the order in which paths are collected, and with it the order of names
    // in the tree.
    pages.push_back(std::make_unique<FrameVisualization>());
    pages.push_back(std::make_unique<FrameDatabaseConfig>());
    pages.push_back(std::make_unique<FrameAttos>());
    pages.push_back(std::make_unique<FrameGlobals>());
    pages.push_back(std::make_unique<FrameSketchConfig>());
    pages.push_back(std::make_unique<FrameChilds>());
    pages.push_back(std::make_unique<FrameData>());
    pages.push_back(std::make_unique<FrameMapscripts>());
    pages.push_back(std::make_unique<FrameAutomapping>());
    pages.push_back(std::make_unique<FrameEditsConfig>());
    pages.push_back(std::make_unique<FrameEdits>());
    pages.push_back(std::make_unique<FrameGeneratorScripts>());
    pages.push_back(std::make_unique<FrameGenerator>());
    pages.push_back(std::make_unique<FrameGeneratorProject>());
    pages.push_back(std::make_unique<FrameGeneratorProjectConfig>());
    pages.push_back(std::make_unique<FrameExportGeneratorLibraries>());
    return pages;
}

}  // namespace gui
