/*
 * Edits one value per machine and setting, held in Core::MATRIX rather than in the page. Choosing
 * a setting fills CURRENT_DATA, which selects the values offered as buttons and the target of the
 * update for all machines. The new value comes from the header entry, and the handlers pass it to
 * Core and then redraw from the matrix.
 */
#include "gui/pages/model/globals_page.h"

#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/store/value_literal.h"

namespace gui {

using Core = core::FrameGlobals;
using namespace core::records;

FrameGlobals::FrameGlobals() : Frames(MACHINE_SETTINGS) {}

std::optional<QList<PagePath>> FrameGlobals::getHeaderPathConfig() {
    return QList<PagePath>{{MACHINE_SETTINGS, QStringLiteral("MODIFY")}};
}

void FrameGlobals::UpdateSettings(const PagePath&) {
    Core::UpdateGlobalMatrix();
    // No setting is chosen on opening, so the value buttons stay empty and MethodHeaderTextInput
    // does nothing until one is picked.
    CURRENT_DATA.clear();
    header_input_default = DUMMY_TAG;
    header_input_textbut = QStringLiteral("UPDATE ALL");
    header_title = MACHINE_SETTINGS;
    body_list_buttons_01_title = QStringLiteral("SETTINGS");
    body_list_buttons_01_rainbow = false;
    body_list_buttons_03_title = QStringLiteral("OPTIONAL VALUES");
    body_list_buttons_03_roman = false;
    body_table_title = MACHINE_SETTINGS;
    body_table_header_list = {QStringLiteral("TYPE"), QStringLiteral("MACHINE"),
                              QStringLiteral("SETTING"), QStringLiteral("VALUE")};
    body_table_rows_to_hide = {QStringLiteral("TYPE")};
}

void FrameGlobals::UpdateMatrix() {
    body_list_buttons_01_list = core::FrameDatabaseConfig::definitionNames(CONFIG_GLOBAL);
    body_list_buttons_03_list.clear();
    body_table_matrix.clear();
    // Makes one table row per record in the same order, so the row number of a double-click is
    // also the index into Core::MATRIX.
    for (const core::Value& r : Core::MATRIX) {
        QStringList row;
        for (const core::Value& v : r.list())
            row.push_back(core::plainText(v));
        body_table_matrix.push_back(row);
        // Collects the value of each machine for the chosen setting. If two machines hold 5 and 8
        // for it, both are offered.
        if (!CURRENT_DATA.isEmpty() && row.value(2) == CURRENT_DATA)
            body_list_buttons_03_list.push_back(row.value(3));
    }
}

void FrameGlobals::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderTextInput(TEXT_AREA_SIZE, 10);
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddListOfButtons03();
    AddTable();
}

void FrameGlobals::MethodListOfButtons01(const QString& item) {
    CURRENT_DATA = item;
    UpdateFrame();
    core::FrameLogs::DisplayLog(
        QStringLiteral("Double click to edit VALUE or update all to edit all SETTING:   ") + item);
}

// Only puts the value into the entry. It reaches the matrix through UPDATE ALL or a double-click
// on a row.
void FrameGlobals::MethodListOfButtons03(const QString& item) {
    header_input_default = item;
    UpdateFrame();
}

void FrameGlobals::MethodHeaderTextInput() {
    if (CURRENT_DATA.isEmpty())
        return;
    // The typed text becomes the default before the redraw, so the rebuilt entry still shows it
    // and it can be used again.
    header_input_default = header_input_textvar;
    Core::setSettingForAll(CURRENT_DATA, header_input_textvar);
    UpdateFrame();
}

// Needs no chosen setting, since the row alone identifies machine and setting. A row outside the
// matrix is ignored.
void FrameGlobals::MethodTableDoubleClick(int row) {
    if (row < 0 || row >= static_cast<int>(Core::MATRIX.size()))
        return;
    header_input_default = header_input_textvar;
    Core::setSettingAt(row, header_input_textvar);
    core::FrameLogs::DisplayLog(QStringLiteral("Project Configuration Saved"));
    UpdateFrame();
}

void FrameGlobals::MethodCommandButton() {
    Core::storeSettings();
    core::FrameLogs::DisplayLog(QStringLiteral("Project Configuration Saved"));
}

}  // namespace gui
