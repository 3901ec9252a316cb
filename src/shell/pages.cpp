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
#include "pages/model/viewers_page.h"

namespace gui {

using namespace core::records;

PendingPage::PendingPage(const QString& pageId,
                         std::function<std::optional<QList<PagePath>>()> menu,
                         std::function<std::optional<QList<PagePath>>()> tree)
    : Frames(pageId), menu_(std::move(menu)), tree_(std::move(tree)) {}

std::optional<QList<PagePath>> PendingPage::getHeaderPathConfig() {
    return menu_ ? menu_() : std::nullopt;
}

std::optional<QList<PagePath>> PendingPage::getNavigationTreeConfig() {
    return tree_ ? tree_() : std::nullopt;
}

void PendingPage::UpdateSettings(const PagePath& project_path) {
    header_title = project_path.join(QStringLiteral(" - "));
}

void PendingPage::UpdateFrame() {
    AddHeaderFrame();
    AddHeaderLabel();
    AddBodyFrame();
    AddEmptyFrame();
}

std::vector<std::unique_ptr<Frames>> createPages() {
    std::vector<std::unique_ptr<Frames>> pages;
    auto add = [&pages](const QString& id,
                        std::function<std::optional<QList<PagePath>>()> menu = {},
                        std::function<std::optional<QList<PagePath>>()> tree = {}) {
        pages.push_back(std::make_unique<PendingPage>(id, std::move(menu), std::move(tree)));
    };
    pages.push_back(std::make_unique<FrameVisualization>());
    pages.push_back(std::make_unique<FrameDatabaseConfig>());
    pages.push_back(std::make_unique<FrameAttos>());
    pages.push_back(std::make_unique<FrameGlobals>());
    add(VISUALIZATION);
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
