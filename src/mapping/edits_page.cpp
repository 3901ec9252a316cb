/*
 * Runs two table pages over the edit records: one switches, per component type, which members can
 * be edited by hand, the other sets their values for each component. Both build MATRIX in
 * UpdateSettings from templates, put stored records in place of those with the same key, and
 * redraw through UpdateFrame, so UpdateSettings has to come first. The configuration page writes
 * to the store only on its SAVE button; the data page does so on opening and with each value
 * change. The flags saved by the first decide which members the second lists.
 */
#include "mapping/edits_page.h"

#include "database/database.h"
#include "database/value_literal.h"
#include "mapping/edits.h"
#include "pages/framework/frame_logs.h"
#include "pages/model/database_config.h"

#include <QHash>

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

// Rows built from a template, each replaced by the stored record with the
// same leading fields where there is one.
QString keyOf(const core::List& fields, std::size_t n) {
    QStringList parts;
    for (std::size_t i = 0; i < n && i < fields.size(); ++i)
        parts.push_back(core::plainText(fields[i]));
    // A null character between the parts keeps keys apart that would otherwise run together: "AB",
    // "C" and "A", "BC" would both read "ABC".
    return parts.join(QChar(0));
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
    // Element 0 of the path is the page's id and element 1 the component type, as
    // getHeaderPathConfig builds them.
    CURRENT_SUBSYSTEM = project_path.value(1);
    QHash<QString, Value> stored;
    for (const Value& r : core::Database::get_root_matrix({CONFIG_EDITS, CURRENT_SUBSYSTEM})) {
        const QString key = keyOf(r.list(), 3);
        // Of several records with the same key the first in store order wins.
        if (!stored.contains(key))
            stored.insert(key, r);
    }
    MATRIX.clear();
    // The defined members decide the rows and their order. A stored row whose member is no longer
    // defined does not get into MATRIX, so it is not among the rows the next SAVE writes.
    for (const QString& member : core::FrameDatabaseConfig::definitionNames(CONFIG_DATA)) {
        const core::List fields{CONFIG_EDITS, CURRENT_SUBSYSTEM, member, EDIT_NO};
        // The key covers type, component type and member but not the flag, so a stored YES is
        // found through a template that says NO.
        MATRIX.push_back(stored.value(keyOf(fields, 3), Value::makeList(fields)));
    }
    header_title = CONFIG_EDITS;
    header_button_title = QStringLiteral("SAVE");
    body_table_title = CONFIG_EDITS;
    body_table_header_list = {QStringLiteral("TYPE"), QStringLiteral("SUBSYSTEM"),
                              QStringLiteral("DATA"), QStringLiteral("SHOW")};
    body_table_rows_to_hide.clear();
}

void FrameEditsConfig::UpdateMatrix() {
    body_table_matrix.clear();
    for (const Value& r : MATRIX)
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
    if (row < 0 || row >= static_cast<int>(MATRIX.size()))
        return;
    core::List& f = MATRIX[static_cast<std::size_t>(row)].list();
    if (f.size() < 4)
        return;
    // Anything other than YES turns into YES. The change lives in MATRIX alone until SAVE; opening
    // the page again before that reads the stored flags.
    f[3] = f[3] == Value(EDIT_YES) ? EDIT_NO : EDIT_YES;
    UpdateFrame();
}

void FrameEditsConfig::MethodCommandButton() {
    // Replaces the rows of this component type only, as the two leading fields select them.
    core::Database::replace_root_matrix({CONFIG_EDITS, CURRENT_SUBSYSTEM}, MATRIX);
    FrameLogs::DisplayLog(QStringLiteral("Edits configuration saved"));
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
}

// ---- DATA EDITS

bool FrameEdits::FILTER_ON = false;

FrameEdits::FrameEdits() : Frames(DATA_EDITS) {}

void FrameEdits::UpdateSettings(const PagePath& project_path) {
    // No member is chosen on a fresh page. FILTER_ON is static and keeps its setting, so with the
    // filter on the table stays empty until a DATA button picks a member.
    CURRENT_DATA.clear();
    SYSTEM = project_path.value(1);
    SUBSYSTEM = project_path.value(2);
    // getEditDatas reads the component type from the core class, so these have to be set before
    // the call below.
    core::FrameEdits::SYSTEM = SYSTEM;
    core::FrameEdits::SUBSYSTEM = SUBSYSTEM;
    const QStringList members = core::FrameEdits::getEditDatas();
    QHash<QString, Value> stored;
    for (const Value& r : core::Database::get_root_matrix({DATA_EDITS, SYSTEM, SUBSYSTEM})) {
        // Five fields identify a value: type, machine, component type, tag and member. The sixth,
        // the value itself, stays out so that an edited row still matches its template.
        const QString key = keyOf(r.list(), 5);
        if (!stored.contains(key))
            stored.insert(key, r);
    }
    MATRIX.clear();
    // One row for each component and enabled member: two components and three members give six
    // rows. Those without a stored record start with DUMMY_TAG as their value.
    for (const Value& atto : core::Database::get_root_matrix({MACHINES, SYSTEM, SUBSYSTEM})) {
        const QString tag = atto.list().size() > 3 ? core::plainText(atto.list()[3]) : QString();
        for (const QString& member : members) {
            const core::List fields{DATA_EDITS, SYSTEM, SUBSYSTEM, tag, member, DUMMY_TAG};
            MATRIX.push_back(stored.value(keyOf(fields, 5), Value::makeList(fields)));
        }
    }
    OPTIONS_DICT = core::FrameEdits::candidateValues(SYSTEM);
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
    store();
}

// Gives positions in MATRIX, not rows, so that a click on the filtered table can be traced back to
// its record. With rows 1 and 4 shown, table row 1 is MATRIX row 4.
QList<int> FrameEdits::shownRows() const {
    QList<int> rows;
    for (int i = 0; i < static_cast<int>(MATRIX.size()); ++i) {
        if (!FILTER_ON || MATRIX[static_cast<std::size_t>(i)].list()[4] == Value(CURRENT_DATA))
            rows.push_back(i);
    }
    return rows;
}

void FrameEdits::UpdateMatrix() {
    header_toggle_title = FILTER_ON ? QStringLiteral("UNFILTER") : QStringLiteral("FILTER");
    body_table_matrix.clear();
    for (int i : shownRows())
        body_table_matrix.push_back(rowTexts(MATRIX[static_cast<std::size_t>(i)]));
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

// Stores the rows grouped by tag, each tag's rows in their order.
void FrameEdits::store() {
    QList<QString> order;
    QHash<QString, core::List> byTag;
    for (const Value& r : MATRIX) {
        const QString tag = core::plainText(r.list()[3]);
        // A tag joins the order when first met, before its list exists. Rows tagged A, B, A are
        // stored as A, A, B.
        if (!byTag.contains(tag))
            order.push_back(tag);
        byTag[tag].push_back(r);
    }
    MATRIX.clear();
    for (const QString& tag : order)
        MATRIX.insert(MATRIX.end(), byTag[tag].begin(), byTag[tag].end());
    core::Database::replace_root_matrix({DATA_EDITS, SYSTEM, SUBSYSTEM}, MATRIX);
    FrameLogs::DisplayLog(QStringLiteral("Project Configuration Saved"));
}

void FrameEdits::update() {
    // Storing comes first because it can reorder MATRIX; a table drawn before that would no longer
    // line up with the positions shownRows gives for a click.
    store();
    UpdateFrame();
}

void FrameEdits::MethodListOfButtons01(const QString& item) {
    CURRENT_DATA = item;
    // Cleared first, so a member without candidates shows no values left over from the one chosen
    // before.
    body_list_buttons_03_list.clear();
    if (const Value* values = OPTIONS_DICT.find(item);
        values && values->isList() && !values->list().empty()) {
        // DUMMY_TAG leads the list so that a row can be set back to the value it started with.
        body_list_buttons_03_list.push_back(DUMMY_TAG);
        for (const Value& v : values->list())
            body_list_buttons_03_list.push_back(core::plainText(v));
    }
    update();
    FrameLogs::DisplayLog(
        QStringLiteral("Double click to edit VALUE or update all to edit all DATA:   ") + item);
}

void FrameEdits::MethodListOfButtons03(const QString& item) {
    // Only puts the value into the input field. Rows change when UPDATE ALL or a double click
    // applies it.
    header_input_default = item;
    UpdateFrame();
}

void FrameEdits::MethodHeaderTextInput() {
    // The typed text becomes the default, so the redraw shows it again instead of the former
    // entry.
    header_input_default = header_input_textvar;
    for (const Value& r : MATRIX) {
        // Changes the chosen member in every row of MATRIX, also those of other tags; until a
        // member is chosen no enabled member matches.
        if (r.list()[4] == Value(CURRENT_DATA))
            r.list()[5] = header_input_textvar;
    }
    update();
}

void FrameEdits::MethodCommandToggle() {
    FILTER_ON = !FILTER_ON;
    update();
}

void FrameEdits::MethodTableDoubleClick(int row) {
    // The row counts within the shown rows, so it is checked against them and translated before
    // MATRIX is read.
    const QList<int> shown = shownRows();
    if (row < 0 || row >= shown.size())
        return;
    header_input_default = header_input_textvar;
    // A reference into MATRIX, which holds because the loop changes only the value field; update()
    // regroups the rows afterwards.
    const core::List& clicked = MATRIX[static_cast<std::size_t>(shown[row])].list();
    for (const Value& r : MATRIX) {
        // Matching on tag and member rather than on position gives the same value to components
        // that share a tag. Their rows have the same key, and on the next opening the first stored
        // one would stand for all of them.
        if (r.list()[3] == clicked[3] && r.list()[4] == clicked[4])
            r.list()[5] = header_input_textvar;
    }
    update();
}

}  // namespace gui
