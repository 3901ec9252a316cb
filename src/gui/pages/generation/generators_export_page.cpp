/*
 * Offers the generator definitions as buttons and exports the one clicked. UpdateSettings starts
 * the shared log afresh with a heading, and each click adds a line with its outcome. The page
 * shows a copy of that log, taken after the export.
 */
#include "gui/pages/generation/generators_export_page.h"

#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/store/database.h"

namespace gui {

using namespace core::records;
using core::FrameLogs;

FrameExportGeneratorLibraries::FrameExportGeneratorLibraries() : Frames(PAGE_GENERATORS_EXPORT) {}

void FrameExportGeneratorLibraries::UpdateSettings(const PagePath&) {
    FrameLogs::ClearLog();
    FrameLogs::AddHashTagRow();
    FrameLogs::CHECK_POINT = QStringLiteral("START GENERATING FILES");
    FrameLogs::AddLogSTATUS();
    FrameLogs::AddHashTagRow();
    header_title = PAGE_GENERATORS_EXPORT;
    body_list_buttons_01_title = QStringLiteral("GENERATOR");
    body_list_buttons_01_rainbow = false;
    body_log_text_title = QStringLiteral("LOGS");
    body_log_text_lines = false;
    // The view starts empty although the log already has its heading; the heading appears with the
    // first export.
    body_log_text_text.clear();
}

void FrameExportGeneratorLibraries::UpdateMatrix() {
    body_list_buttons_01_list = core::FrameDatabaseConfig::definitionNames(CONFIG_GENERATOR);
}

void FrameExportGeneratorLibraries::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddLogText();
}

void FrameExportGeneratorLibraries::MethodListOfButtons01(const QString& item) {
    // A failed export ends as a log line, so the log and the page are refreshed on both outcomes.
    try {
        core::Database::exportGenerator(item);
        FrameLogs::AddLogStatusText(QStringLiteral(" GENERATOR %1 EXPORTED").arg(item));
    } catch (const std::exception&) {
        FrameLogs::AddLogStatusText(QStringLiteral(" ERROR EXPORTING GENERATOR %1").arg(item));
    }
    body_log_text_text = FrameLogs::LOG_TEXT;
    UpdateFrame();
}

}  // namespace gui
