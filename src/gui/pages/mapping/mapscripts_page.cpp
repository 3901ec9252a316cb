/*
 * Shows the default data of one component, either as an editable table of members and values or as
 * a script text. The opened path picks the component and the script type, and tableView and
 * scriptView turn that pair into the layout and the actions allowed. Each redraw reads the store
 * again through UpdateMatrix, so a handler saves first and then calls UpdateFrame to show the
 * result.
 */
#include "gui/pages/mapping/mapscripts_page.h"

#include "core/log/frame_logs.h"
#include "core/mapping/mapscripts.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QClipboard>
#include <QGuiApplication>

namespace gui {

using Core = core::FrameMapscripts;
using namespace core::records;
using core::FrameLogs;

namespace {

// The quotes belong to the text, so a double-click with the untouched input stores "NA" with its
// quotes.
const QString kDefaultInput = QStringLiteral("\"NA\"");

core::List tableRoot(const QString& component) {
    return {DEFAULT_DATA, component, SCRIPT_TYPE_TABLE};
}

}  // namespace

FrameMapscripts::FrameMapscripts() : Frames(Core::ID) {}

// False for ALL even when the table type is selected. scriptView tests for the other type, so that
// pair gets only the header label and an empty body.
bool FrameMapscripts::tableView() const {
    return SCRIPT_TYPE_SELECTED == Core::SCRIPT_TYPE_TABLE && COMPONENT_SELECTED != ALL;
}

bool FrameMapscripts::scriptView() const {
    return SCRIPT_TYPE_SELECTED == Core::SCRIPT_TYPE_DEFAULT;
}

void FrameMapscripts::UpdateSettings(const PagePath& project_path) {
    Core::UpdateAllScriptTableDicts();
    COMPONENT_SELECTED = project_path.value(1);
    SCRIPT_TYPE_SELECTED = project_path.value(2);
    FrameLogs::DisplayLog(QStringLiteral("Edit Data Default Values"));
    header_title = QStringLiteral("DEFAULT DATA > ") + SCRIPT_TYPE_SELECTED +
                   QStringLiteral(" > ") + COMPONENT_SELECTED;
    header_button_title = QStringLiteral("SAVE");
    header_input_textbut = QStringLiteral("NA");
    header_input_hide = false;
    header_input_default = kDefaultInput;
    body_list_buttons_01_title = QStringLiteral("CLICK TO COPY TO CLIPBOARD");
    body_list_buttons_01_rainbow = false;
    body_log_text_title = SCRIPT_TYPE_SELECTED;
    body_log_text_lines = true;
    body_table_title = SCRIPT_TYPE_SELECTED;
    body_table_header_list = {QStringLiteral("DATA"), QStringLiteral("DEFAULT VALUE")};
    body_table_rows_to_hide.clear();
}

void FrameMapscripts::UpdateMatrix() {
    body_list_buttons_01_list =
        tableView() ? Core::getOptionsListForTable() : Core::getOptionsList();
    if (scriptView()) {
        const core::List stored = core::Database::get_root_matrix(
            {DEFAULT_DATA, COMPONENT_SELECTED, SCRIPT_TYPE_SELECTED});
        // The script is the fourth field of the first record. With no record, or one of fewer than
        // four fields, a heading stands in: component PUMP shows "#SCRIPT - PUMP".
        body_log_text_text = stored.empty() || stored.front().list().size() < 4
                                 ? QStringLiteral("#SCRIPT - ") + COMPONENT_SELECTED
                                 : core::plainText(stored.front().list()[3]);
    }
    // Cleared before the view is tested, so no rows of an earlier table remain for the
    // double-click handler to act on.
    body_table_matrix.clear();
    if (tableView()) {
        const core::List stored = core::Database::get_root_matrix(tableRoot(COMPONENT_SELECTED));
        if (!stored.empty() && stored.front().list().size() > 3 &&
            stored.front().list()[3].isDict()) {
            for (const auto& [member, text] : stored.front().list()[3].dict()) {
                body_table_matrix.push_back({member, core::plainText(text)});
            }
        }
    }
}

void FrameMapscripts::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    if (tableView()) {
        // Set again before the input is built, which is why MethodHeaderTextInput can reset the
        // input just by redrawing.
        header_input_default = kDefaultInput;
        AddHeaderTextInput(Core::TEXT_AREA_SIZE, 10);
    }
    AddHeaderLabel();
    const bool allScript = scriptView() && COMPONENT_SELECTED == ALL;
    if (allScript)
        AddHeaderCmdButton();
    AddBodyFrame();
    if (tableView()) {
        AddListOfButtons01();
        AddTable();
    } else if (scriptView()) {
        if (allScript)
            AddListOfButtons01();
        AddLogText();
        // A component's script is compiled from its table: shown for
        // reading, since there is nothing to save typing into.
        if (!allScript && body_log_text_area)
            body_log_text_area->setReadOnly(true);
    }
}

// The addScript entry copies a sample call with its five arguments filled in. Other entries are
// copied as they stand.
void FrameMapscripts::MethodListOfButtons01(const QString& item) {
    QGuiApplication::clipboard()->setText(
        item == QLatin1String("addScript")
            ? QStringLiteral("addScript( 0 , 100 , \"C\" , \"D\" , \"V\" )")
            : item);
}

void FrameMapscripts::MethodHeaderTextInput() {
    UpdateFrame();
}

// The guard lets through only the ALL script, and only while its text area exists. saveUnsavedEdit
// comes through here too and gets the same check.
void FrameMapscripts::MethodCommandButton() {
    if (!body_log_text_area || COMPONENT_SELECTED != ALL)
        return;
    Core::saveAllScript(logTextAsStored());
    UpdateFrame();
}

// An empty result means there is nothing unsaved. Only the ALL script can give a name, matching
// what MethodCommandButton agrees to save.
QString FrameMapscripts::unsavedEditName() const {
    return scriptView() && COMPONENT_SELECTED == ALL && logTextEdited()
               ? SCRIPT_TYPE_SELECTED + QStringLiteral(" - ") + COMPONENT_SELECTED
               : QString();
}

void FrameMapscripts::saveUnsavedEdit() {
    MethodCommandButton();
}

// saveTable takes a whole table, so it is rebuilt from the shown rows with one value replaced.
// With rows A=1 and B=2, a double-click on row 1 while the input holds 5 saves A=1 and B=5.
void FrameMapscripts::MethodTableDoubleClick(int row) {
    if (!tableView() || row < 0 || row >= body_table_matrix.size())
        return;
    core::Dict table;
    for (qsizetype i = 0; i < body_table_matrix.size(); ++i) {
        const QStringList& r = body_table_matrix[i];
        table.set(r.value(0), i == row ? header_input_textvar : r.value(1));
    }
    Core::saveTable(COMPONENT_SELECTED, std::move(table));
    UpdateFrame();
}

}  // namespace gui
