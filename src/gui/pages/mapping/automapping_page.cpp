/*
 * Runs the chosen mapping steps for one machine or all of them and shows the log. The page path
 * picks the steps in UpdateSettings; a machine button then completes the request and starts the
 * run in the background. Both choices are static and outlast the page object. UpdateMatrix copies
 * the shared log, so a redraw after the run is enough to show its result.
 */
#include "gui/pages/mapping/automapping_page.h"

#include "core/store/state_fields.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/model/database_config.h"
#include "gui/kit/background_run.h"

namespace gui {

using Core = core::FrameAutomapping;
using core::FrameLogs;

QStringList FrameAutomapping::LIST_OF_SYSTEMS;
CORVANE_STATE_FIELD(gui::FrameAutomapping::LIST_OF_SYSTEMS, RunTravel::Stays);
QStringList FrameAutomapping::LIST_OF_AUTOMAPPINGS;
CORVANE_STATE_FIELD(gui::FrameAutomapping::LIST_OF_AUTOMAPPINGS, RunTravel::Stays);
QString FrameAutomapping::SYSTEM_SELECTED = QStringLiteral("NONE");
CORVANE_STATE_FIELD(gui::FrameAutomapping::SYSTEM_SELECTED, RunTravel::Stays);
QString FrameAutomapping::AUTOMAPPING_SELECTED = QStringLiteral("NONE");
CORVANE_STATE_FIELD(gui::FrameAutomapping::AUTOMAPPING_SELECTED, RunTravel::Stays);

FrameAutomapping::FrameAutomapping() : Frames(Core::ID) {}

std::optional<QList<PagePath>> FrameAutomapping::getHeaderPathConfig() {
    QList<PagePath> paths;
    for (const QString& entry :
         QStringList{Core::ALL, Core::AUTOMAPPING_TYPE_SCRIPT, Core::AUTOMAPPING_TYPE_EDITS,
                     Core::AUTOMAPPING_TYPE_CHILD, core::records::SCRIPT_TYPE_AI}) {
        paths.push_back({Core::ID, entry});
    }
    return paths;
}

void FrameAutomapping::UpdateSettings(const PagePath& project_path) {
    Core::LOGS_ENABLE = true;
    AUTOMAPPING_SELECTED = project_path.value(1);
    // ALL becomes the full list of steps, another entry a list of one, so the run handles a single
    // form.
    LIST_OF_AUTOMAPPINGS = AUTOMAPPING_SELECTED == Core::ALL ? Core::LIST_OF_MAPPING_AVAILABLES
                                                             : QStringList{AUTOMAPPING_SELECTED};
    // Cleared on opening, so the first redraw does not show the log of an earlier run.
    FrameLogs::ClearLog();
    header_title = Core::ID + QStringLiteral(" - ") + AUTOMAPPING_SELECTED;
    body_list_buttons_01_title = QStringLiteral("MACHINE");
    body_list_buttons_01_rainbow = false;
    body_log_text_title = QStringLiteral("LOGS");
    body_log_text_lines = false;
}

void FrameAutomapping::UpdateMatrix() {
    body_list_buttons_01_list = QStringList{Core::ALL} + core::FrameDatabaseConfig::definitionNames(
                                                             core::records::CONFIG_SYSTEM);
    body_log_text_text = FrameLogs::LOG_TEXT;
}

void FrameAutomapping::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddLogText();
}

void FrameAutomapping::MethodListOfButtons01(const QString& item) {
    SYSTEM_SELECTED = item;
    LIST_OF_SYSTEMS = item == Core::ALL
                          ? core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM)
                          : QStringList{item};
    // Asked before the log is cleared and the run starts: if it throws, the previous log is still
    // there and nothing has been mapped. The machine choice above has already changed by then.
    Core::requireLevelFor(LIST_OF_AUTOMAPPINGS);
    FrameLogs::ClearLog();
    const Core::Request request{LIST_OF_SYSTEMS, LIST_OF_AUTOMAPPINGS, Core::LOGS_ENABLE};
    // The work captures the request, not the page. The redraw below reads the log and so counts on
    // the work being finished when this call returns.
    runInBackground(
        QStringLiteral("MAPPING"), [request] { Core::DoAutomapping(request); }, RunEffect::Derive);
    UpdateFrame();
}

}  // namespace gui
