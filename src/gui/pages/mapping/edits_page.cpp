/*
 * Holds two table pages: one sets which data of a component are edited, the other edits their
 * values for one machine. Both show text copies of a MATRIX kept in the core classes, change it
 * through those classes and redraw from it, so the tables are never the source of the data. On the
 * values page, a DATA button selects the member, a VALUE button or typing fills the input, and
 * UPDATE ALL or a double click applies it. Its filter makes table rows differ from MATRIX rows,
 * and shownRows translates between them.
 */
#include "gui/pages/mapping/edits_page.h"

#include "core/store/state_fields.h"
#include "core/log/frame_logs.h"
#include "core/mapping/edits.h"
#include "core/model/database_config.h"
#include "core/store/value_literal.h"
#include "gui/kit/background_run.h"

#include <memory>

namespace gui {

using namespace core::records;
using core::FrameLogs;
using core::Value;

namespace {

QStringList rowTexts(const Value& r) {
    QStringList row;
    for (const Value& v : r.list())
        row.push_back(core::plainText(v));
    return row;
}

}  // namespace

// ---- CONFIG EDITS

FrameEditsConfig::FrameEditsConfig() : Frames(CONFIG_EDITS) {}

std::optional<QList<PagePath>> FrameEditsConfig::getHeaderPathConfig() {
    QList<PagePath> paths;
    for (const QString& c : core::FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT))
        paths.push_back({id, c});
    return paths;
}

void FrameEditsConfig::UpdateSettings(const PagePath& project_path) {
    // Loads the rows of the component named in the path into the shared MATRIX, which the table
    // and the handlers below then use.
    core::FrameEditsConfig::UpdateEditsMatrix(project_path.value(1));
    header_title = CONFIG_EDITS;
    header_button_title = QStringLiteral("SAVE");
    body_table_title = CONFIG_EDITS;
    body_table_header_list = {QStringLiteral("TYPE"), QStringLiteral("SUBSYSTEM"),
                              QStringLiteral("DATA"), QStringLiteral("SHOW")};
    body_table_rows_to_hide.clear();
}

void FrameEditsConfig::UpdateMatrix() {
    body_table_matrix.clear();
    for (const Value& r : core::FrameEditsConfig::MATRIX)
        body_table_matrix.push_back(rowTexts(r));
}

void FrameEditsConfig::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    AddTable();
}

void FrameEditsConfig::MethodTableDoubleClick(int row) {
    // This table shows MATRIX unfiltered and in order, so the row needs no translation.
    core::FrameEditsConfig::toggleRow(row);
    UpdateFrame();
}

void FrameEditsConfig::MethodCommandButton() {
    core::FrameEditsConfig::storeRows();
    FrameLogs::DisplayLog(QStringLiteral("Edits configuration saved"));
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
}

// ---- DATA EDITS

bool FrameEdits::FILTER_ON = false;
CORVANE_STATE_FIELD(gui::FrameEdits::FILTER_ON, RunTravel::Stays);

FrameEdits::FrameEdits() : Frames(DATA_EDITS) {}

void FrameEdits::UpdateSettings(const PagePath& project_path) {
    // A member chosen for the previous component may not exist in this one.
    CURRENT_DATA.clear();
    SYSTEM = project_path.value(1);
    SUBSYSTEM = project_path.value(2);
    const QStringList members = core::FrameEdits::getEditDatas(SUBSYSTEM);
    // The candidates come from a data pass of the machine: it runs the
    // user's scripts, so in the background, and changes nothing.
    auto options = std::make_shared<core::Dict>();
    const QString machine = SYSTEM;
    // The work writes into a dictionary it shares with this method and does not capture the page.
    // The shared pointer keeps that dictionary alive for as long as either side holds it.
    runInBackground(
        QStringLiteral("MAPPING"),
        [options, machine] { *options = core::FrameEdits::candidateValues(machine); },
        RunEffect::Discard);
    // Moving the result out is right only because the work has ended when runInBackground returns.
    OPTIONS_DICT = std::move(*options);
    header_input_default = DUMMY_TAG;
    header_input_textbut = QStringLiteral("UPDATE ALL");
    header_input_hide = false;
    header_title = DATA_EDITS;
    body_list_buttons_01_title = QStringLiteral("DATA");
    body_list_buttons_01_list = members;
    body_list_buttons_01_rainbow = false;
    body_list_buttons_03_title = QStringLiteral("VALUE");
    body_list_buttons_03_list.clear();
    body_list_buttons_03_roman = false;
    body_table_title = SUBSYSTEM;
    body_table_header_list = {QStringLiteral("TYPE"),      QStringLiteral("SYSTEM"),
                              QStringLiteral("COMPONENT"), QStringLiteral("TAG"),
                              QStringLiteral("DATA"),      QStringLiteral("VALUE")};
    body_table_rows_to_hide = {QStringLiteral("TYPE"), QStringLiteral("SYSTEM"),
                               QStringLiteral("COMPONENT")};
    QString shown = SUBSYSTEM;
    FrameLogs::DisplayLog(shown.replace(QLatin1Char('_'), QLatin1Char(' ')));
    // Opening stores the rows already.
    core::FrameEdits::openEdits(SYSTEM, SUBSYSTEM);
    FrameLogs::DisplayLog(QStringLiteral("Project Configuration Saved"));
}

QList<int> FrameEdits::shownRows() const {
    const core::List& matrix = core::FrameEdits::MATRIX;
    QList<int> rows;
    for (int i = 0; i < static_cast<int>(matrix.size()); ++i) {
        // Column 4 is DATA, counting TYPE as 0. The result holds MATRIX positions: with DATA A, B,
        // A, B and the filter on B it is 1 and 3.
        if (!FILTER_ON || matrix[static_cast<std::size_t>(i)].list()[4] == Value(CURRENT_DATA))
            rows.push_back(i);
    }
    return rows;
}

void FrameEdits::UpdateMatrix() {
    // The button names what a click will do, not the present state.
    header_toggle_title = FILTER_ON ? QStringLiteral("UNFILTER") : QStringLiteral("FILTER");
    body_table_matrix.clear();
    for (int i : shownRows())
        body_table_matrix.push_back(
            rowTexts(core::FrameEdits::MATRIX[static_cast<std::size_t>(i)]));
}

void FrameEdits::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderTextInput(TEXT_AREA_SIZE, 10);
    AddHeaderCmdToggle(10);
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddListOfButtons03();
    AddTable();
}

void FrameEdits::update() {
    FrameLogs::DisplayLog(QStringLiteral("Project Configuration Saved"));
    UpdateFrame();
}

void FrameEdits::MethodListOfButtons01(const QString& item) {
    CURRENT_DATA = item;
    // Emptied first, so a member without candidates does not keep the values of the one chosen
    // before.
    body_list_buttons_03_list.clear();
    // The member may be missing from the dictionary, hold something other than a list, or have an
    // empty list; the value buttons then stay empty. Otherwise DUMMY_TAG goes first, so two
    // candidates make three buttons.
    if (const Value* values = OPTIONS_DICT.find(item);
        values && values->isList() && !values->list().empty()) {
        body_list_buttons_03_list.push_back(DUMMY_TAG);
        for (const Value& v : values->list())
            body_list_buttons_03_list.push_back(core::plainText(v));
    }
    core::FrameEdits::storeRows();
    update();
    // Has to follow update(), which writes its own message to the status line and would replace
    // this hint.
    FrameLogs::DisplayLog(
        QStringLiteral("Double click to edit VALUE or update all to edit all DATA:   ") + item);
}

void FrameEdits::MethodListOfButtons03(const QString& item) {
    // Picking a value only prepares the input; no row changes until it is applied.
    header_input_default = item;
    UpdateFrame();
}

void FrameEdits::MethodHeaderTextInput() {
    // The redraw rebuilds the input from its default, so the typed text is kept there to be ready
    // for the next row.
    header_input_default = header_input_textvar;
    core::FrameEdits::setMemberValue(CURRENT_DATA, header_input_textvar);
    update();
}

void FrameEdits::MethodCommandToggle() {
    FILTER_ON = !FILTER_ON;
    core::FrameEdits::storeRows();
    update();
}

void FrameEdits::MethodTableDoubleClick(int row) {
    // Worked out with the same filter as the table on screen, so positions agree. In the example
    // of rows 1 and 3, a double click on table row 1 edits MATRIX row 3; using the table row
    // directly would change the wrong one.
    const QList<int> shown = shownRows();
    // Also covers an empty table, where no row is valid.
    if (row < 0 || row >= shown.size())
        return;
    header_input_default = header_input_textvar;
    core::FrameEdits::setValueLike(shown[row], header_input_textvar);
    update();
}

}  // namespace gui
