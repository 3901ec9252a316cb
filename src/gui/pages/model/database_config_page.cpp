/*
 * Edits one definition list in memory before storing it. UpdateSettings copies the list's records
 * into MATRIX, and adding, deleting and swapping change only that copy, which UpdateFrame redraws
 * without reading the store again. MethodCommandButton writes the copy back, and opening a list
 * replaces it, along with any unsaved changes.
 */
#include "gui/pages/model/database_config_page.h"

#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

namespace gui {

using namespace core::records;
using Core = core::FrameDatabaseConfig;

FrameDatabaseConfig::FrameDatabaseConfig() : Frames(ADD) {}

std::optional<QList<PagePath>> FrameDatabaseConfig::getHeaderPathConfig() {
    QList<PagePath> paths;
    for (const QString& list : DEFINITION_LISTS)
        paths.push_back({ADD, list});
    return paths;
}

// Each navigation record becomes a path without its first field, which is the root key:
// {NAVIGATION, A, B} gives {A, B}.
std::optional<QList<PagePath>> FrameDatabaseConfig::getNavigationTreeConfig() {
    QList<PagePath> paths;
    for (const core::Value& r : core::Database::get_root_matrix({NAVIGATION})) {
        PagePath p;
        for (std::size_t i = 1; i < r.list().size(); ++i)
            p.push_back(core::plainText(r.list()[i]));
        paths.push_back(p);
    }
    return paths;
}

// Gives exactly one entry per record, an empty one for a record that is too short. Positions
// therefore match those in MATRIX, which swapSelected relies on.
QStringList FrameDatabaseConfig::names() const {
    QStringList out;
    for (const core::Value& r : MATRIX)
        out.push_back(r.list().size() > 2 ? core::plainText(r.list()[2]) : QString());
    return out;
}

void FrameDatabaseConfig::UpdateSettings(const PagePath& project_path) {
    const QString list = project_path.value(1);
    // The list is selected before Core::ROOT is read on the next line. Core::ITEM_SELECTED is
    // later used as the type of added records and for the checks on new names.
    Core::selectList(list);
    MATRIX = core::Database::get_root_matrix(Core::ROOT);
    header_title = list;
    body_list_buttons_02_selected.clear();
    core::FrameLogs::DisplayLog(QString());
}

void FrameDatabaseConfig::UpdateMatrix() {
    body_list_buttons_01_list = names();
    body_list_buttons_02_list = names();
    body_table_header_list = {QStringLiteral("TYPE"), QStringLiteral("SUBTYPE"),
                              QStringLiteral("VALUE")};
    body_table_rows_to_hide = {QStringLiteral("TYPE"), QStringLiteral("SUBTYPE")};
    body_table_matrix.clear();
    for (const core::Value& r : MATRIX) {
        QStringList row;
        for (const core::Value& v : r.list())
            row.push_back(core::plainText(v));
        body_table_matrix.push_back(row);
    }
}

void FrameDatabaseConfig::UpdateFrame() {
    UpdateMatrix();
    header_button_title = QStringLiteral("SAVE");
    body_text_input_title = QStringLiteral("ADD");
    body_text_input_button_title = QStringLiteral("ADD");
    body_list_buttons_01_title = QStringLiteral("DELETE");
    body_list_buttons_02_title = QStringLiteral("SWAP");
    // Each caption centred in a field of six characters.
    body_list_buttons_02_text_left = QStringLiteral(" DOWN ");
    body_list_buttons_02_text_right = QStringLiteral("  UP  ");
    body_table_title = QStringLiteral("TABLE");
    AddHeaderFrame();
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    AddInputText(30);
    AddListOfButtons01();
    AddListOfButtons02();
    AddTable();
}

void FrameDatabaseConfig::MethodInputText() {
    if (!body_text_area)
        return;
    QString text = body_text_area->toPlainText();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QStringList known = names();
    // Counting the empty string as known skips blank lines and lines of which the filter leaves
    // nothing.
    known.push_back(QString());
    QStringList refused;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The name is brought to its final form before it is compared. For machines, AB_C becomes
        // ABC first and is then recognised if ABC is already listed.
        QString name = core::Database::filterConstantName(line);
        // Machine names never hold the tag separator.
        if (Core::ITEM_SELECTED == CONFIG_SYSTEM)
            name.remove(QLatin1Char('_'));
        if (known.contains(name))
            continue;
        // Settings, components and members become names in every script.
        if (core::isScriptNameList(Core::ITEM_SELECTED) && !core::isScriptName(name)) {
            refused.push_back(core::quotedName(name));
            continue;
        }
        // Added at once, so a name typed on two lines goes in only once.
        known.push_back(name);
        MATRIX.push_back(core::Value::makeList({ADD, Core::ITEM_SELECTED, name}));
    }
    UpdateFrame();
    // Refused names do not stop the others: valid lines of the same input have been added by now,
    // and one message lists the rest with the rule.
    if (!refused.isEmpty()) {
        core::FrameLogs::DisplayLog(
            QStringLiteral("NOT ADDED: %1 (%2)")
                .arg(refused.join(QStringLiteral(", ")), core::scriptNameRule()));
    }
}

// Drops every record whose third field equals the name. Records with fewer than three fields
// cannot match and are kept.
void FrameDatabaseConfig::MethodListOfButtons01(const QString& item) {
    core::List kept;
    for (const core::Value& r : MATRIX) {
        if (r.list().size() < 3 || core::plainText(r.list()[2]) != item)
            kept.push_back(r);
    }
    MATRIX = kept;
    UpdateFrame();
}

void FrameDatabaseConfig::MethodListOfButtons02(const QString& item) {
    body_list_buttons_02_selected = item;
    UpdateFrame();
}

// Both ends are checked. With nothing selected, or the selected name deleted, at is -1 and a step
// of 1 gives 0, a valid target, so at needs its own test. With three records, moving the last one
// down gives 3 and does nothing. The selection is kept by name, so it follows the entry and
// repeated clicks move it on.
void FrameDatabaseConfig::swapSelected(int step) {
    const qsizetype at = names().indexOf(body_list_buttons_02_selected);
    const qsizetype to = at + step;
    if (at >= 0 && to >= 0 && to < static_cast<qsizetype>(MATRIX.size())) {
        std::swap(MATRIX[static_cast<std::size_t>(at)], MATRIX[static_cast<std::size_t>(to)]);
    }
    UpdateFrame();
}

// The left button is DOWN: a step of 1 moves the entry towards the end of the list.
void FrameDatabaseConfig::MethodListOfButtons02_left() {
    swapSelected(1);
}
void FrameDatabaseConfig::MethodListOfButtons02_right() {
    swapSelected(-1);
}

// The clean-ups run after saveEditedList, when the edited list has already been handed to the
// store.
void FrameDatabaseConfig::MethodCommandButton() {
    Core::saveEditedList(MATRIX);
    core::FrameLogs::DisplayLog(QStringLiteral("Project Configuration Saved"));
    UpdateFrame();
    Core::cleanConfigurationVisualization();
    Core::cleanConfigurationDatabase(Core::ITEM_SELECTED);
}

}  // namespace gui
