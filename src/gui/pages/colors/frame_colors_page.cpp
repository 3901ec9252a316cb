/*
 * Shows one style slot with lists of colours, fonts and sizes, and writes a pick into that slot.
 * UpdateSettings takes the slot's name from the second part of the page path, so it has to run
 * before a pick can be stored. UpdateFrame first refills the lists and the table through
 * UpdateMatrix, then adds the widgets. The three list handlers share choose, which stores the
 * value, redraws the page and has the window restyled.
 */
#include "gui/pages/colors/frame_colors_page.h"

#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/style_slots.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

namespace gui {

using Core = core::FrameVisualization;

FrameVisualization::FrameVisualization() : Frames(Core::ID) {}

std::optional<QList<PagePath>> FrameVisualization::getHeaderPathConfig() {
    QList<PagePath> paths;
    // The slot name put second here is what UpdateSettings reads back as value(1).
    for (const QString& slot : Core::CONFIG_LIST)
        paths.push_back({Core::ID, slot});
    return paths;
}

void FrameVisualization::UpdateSettings(const PagePath& project_path) {
    PROJECT_PATH = project_path;
    ITEM_SELECTED = project_path.value(1);
    header_title = Core::ID + QStringLiteral(" - ") + ITEM_SELECTED;
    body_table_header_list = {QStringLiteral("TYPE"), QStringLiteral("LETTER"),
                              QStringLiteral("COLOR"), QStringLiteral("FONT"),
                              QStringLiteral("SIZE")};
    body_table_rows_to_hide.clear();
    body_list_buttons_01_title = QStringLiteral("COLOR");
    body_list_buttons_01_rainbow = true;
    body_list_buttons_03_title = QStringLiteral("FONT");
    body_list_buttons_03_roman = true;
    body_list_buttons_04_title = QStringLiteral("SIZE");
    core::FrameLogs::DisplayLog(QString());
}

void FrameVisualization::UpdateMatrix() {
    body_list_buttons_01_list = Core::getColors();
    body_list_buttons_03_list = Core::getFonts();
    body_list_buttons_04_list = {"3",  "5",  "7",  "10", "13", "15",
                                 "17", "20", "23", "25", "27", "30"};
    // Called before MATRIX is read, because the table is a text copy of MATRIX taken at this
    // moment.
    Core::UpdateConstants();
    body_table_matrix.clear();
    for (const core::Value& r : Core::MATRIX) {
        QStringList row;
        for (const core::Value& v : r.list())
            row.push_back(core::plainText(v));
        body_table_matrix.push_back(row);
    }
}

void FrameVisualization::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddListOfButtons03();
    AddListOfButtons04();
    AddTable();
}

void FrameVisualization::choose(std::size_t field, const QString& item) {
    // The field numbers follow the table's columns counted from 0: TYPE 0, LETTER 1, COLOR 2, FONT
    // 3, SIZE 4. The value is stored first so that both redraws below start from the new style.
    Core::setSlotField(ITEM_SELECTED, field, item);
    UpdateFrame();
    UpdateMaster();
}

void FrameVisualization::MethodListOfButtons01(const QString& item) {
    choose(2, item);
}
void FrameVisualization::MethodListOfButtons03(const QString& item) {
    choose(3, item);
}
void FrameVisualization::MethodListOfButtons04(const QString& item) {
    choose(4, item);
}

void FrameVisualization::UpdateMaster() {
    core::Notifier::instance().restyleWindow();
}

}  // namespace gui
