/*
 * Fills two table pages from stored records: the mapped data and the children of the attos in one
 * component. On entry, UpdateSettings takes machine and component from the page path and runs the
 * mapping through mapAndReport. rowsFor then joins the attos with the mapped records, so an atto
 * without a record still gets a row. A button press picks an atto or a data key and calls
 * UpdateFrame, which rebuilds the table and draws header, buttons and body. The data page reads
 * its rows again at every UpdateMatrix, while the children page reads them once in UpdateSettings
 * and keeps them.
 */
#include "gui/pages/model/viewers_page.h"

#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/model/data.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/value_literal.h"
#include "gui/kit/background_run.h"

namespace gui {

using namespace core::records;
using core::FrameLogs;
using core::Value;

namespace {

// Runs mapping steps as the viewers do on entry and says how they went.
void mapAndReport(std::function<void()> steps) {
    // The flag is shared by the whole program, so it is cleared first; otherwise an error from an
    // earlier run would be reported as this one's.
    FrameLogs::ERROR_FOUND = false;
    const bool finished = runInBackground(
        QStringLiteral("MAPPING"),
        [steps] {
            // Caught inside the task, so a failing step ends up in the automapping log instead of
            // leaving the task as an exception.
            try {
                steps();
            } catch (const std::exception& e) {
                core::FrameAutomapping::logFailure(e);
            }
        },
        RunEffect::Derive);
    // A run that did not finish gets no verdict, since the flag would describe only part of the
    // mapping.
    if (!finished)
        return;
    FrameLogs::DisplayLog(
        FrameLogs::ERROR_FOUND
            ? QStringLiteral("ERROR AT AUTOMAPPING - RUN AUTOMAPPING TO SEE THE LOGS")
            : QStringLiteral("AUTOMAPPING SUCCESSFULL  "));
}

// One row per atto of the machine and component, replaced by the first
// stored record of the kind for that tag.
core::List rowsFor(const QString& kind, const QString& machine, const QString& component,
                   const Value& dummy) {
    // Records keyed by tag, the fourth cell of a record. A record too short to have one is filed
    // under the empty tag.
    QHash<QString, Value> stored;
    // The first record of a tag wins. With two records for P1, the second is skipped.
    for (const Value& r : core::Database::get_root_matrix({kind, machine, component})) {
        const QString tag = r.list().size() > 3 ? core::plainText(r.list()[3]) : QString();
        if (!stored.contains(tag))
            stored.insert(tag, r);
    }
    core::List rows;
    // The attos decide which rows exist and in what order. With attos P1 and P2 and records for P1
    // and P9, the result is P1's record followed by a placeholder for P2; P9 is dropped. The
    // placeholder has five cells, with the tag at index 3 and the data at index 4, where the pages
    // look for them. Its data is a deep copy, so placeholder rows do not share one dictionary.
    for (const Value& atto : core::Database::get_root_matrix({MACHINES, machine, component})) {
        const QString tag = atto.list().size() > 3 ? core::plainText(atto.list()[3]) : QString();
        rows.push_back(
            stored.value(tag, Value::makeList({kind, machine, component, tag, dummy.deepCopy()})));
    }
    return rows;
}

// The row must have at least four cells; the index is not checked here.
QString tagOf(const Value& row) {
    return core::plainText(row.list()[3]);
}

}  // namespace

// ---- VIEWER DATA

FrameData::FrameData() : Frames(VIEWER_DATA) {}

// Resets the page to the DATA view with no atto and no columns chosen, then maps the whole
// machine, not just the shown component. The rows are not loaded here: UpdateMatrix does that when
// the page is drawn.
void FrameData::UpdateSettings(const PagePath& project_path) {
    DISPLAY_MODE = DISPLAY_MODE_DATA;
    SYSTEM = project_path.value(1);
    SUBSYSTEM = project_path.value(2);
    CURRENT_ATTO.clear();
    CURRENT_DICT.clear();
    FrameLogs::DisplayLog(QString());
    const QString machine = SYSTEM;
    mapAndReport([machine] {
        core::FrameMapscripts::UpdateAllScriptTableDicts();
        core::FrameAutomapping::MappingData(machine);
        core::FrameAutomapping::MappingEdits(machine);
    });
    DISPLAY_DATA_LIST.clear();
    header_title = VIEWER_DATA;
}

// Builds the table for the current mode from freshly read rows. COMPONENT mode lists attos as
// buttons and shows one atto's keys as rows; DATA mode lists keys as buttons and shows the attos
// as rows with one column per chosen key.
void FrameData::UpdateMatrix() {
    MATRIX =
        rowsFor(VIEWER_DATA, SYSTEM, SUBSYSTEM, Value::makeDict(core::FrameData::GetDummyDict()));
    const bool component = DISPLAY_MODE == DISPLAY_MODE_SUBSYSTEM;
    // The toggle carries the name of the mode it leads to, not of the one being shown.
    header_toggle_title = component ? DISPLAY_MODE_DATA : DISPLAY_MODE_SUBSYSTEM;
    body_list_buttons_01_rainbow = false;
    body_table_rows_to_hide.clear();
    body_table_matrix.clear();
    body_table_tooltips.clear();
    const QString undefined = QStringLiteral("UNDEFINED");
    // Each value's tooltip tells where it came from.
    auto origin = [this](const QString& tag, const QString& member, const QString& value) {
        return core::Provenance::describe(SYSTEM, tag, member, value);
    };
    if (component) {
        body_list_buttons_01_title = DISPLAY_MODE_SUBSYSTEM;
        body_list_buttons_01_list.clear();
        for (const Value& row : MATRIX)
            body_list_buttons_01_list.push_back(tagOf(row));
        body_table_title = CURRENT_ATTO;
        body_table_header_list = {QStringLiteral("DATA"), QStringLiteral("VALUE")};
        // The dummy dictionary fixes which keys appear and their order, so a key absent from the
        // chosen atto shows as UNDEFINED. Before an atto is chosen, CURRENT_DICT is empty and
        // every row does.
        for (const QString& key : core::FrameData::GetDummyDict().keys()) {
            const Value* v = CURRENT_DICT.find(key);
            const QString value = v ? core::plainText(*v) : undefined;
            body_table_matrix.push_back({key, value});
            body_table_tooltips.push_back({QString(), origin(CURRENT_ATTO, key, value)});
        }
    } else {
        body_list_buttons_01_title = DISPLAY_MODE_DATA;
        body_list_buttons_01_list = core::FrameData::GetDummyDict().keys();
        body_table_title.clear();
        body_table_header_list = QStringList{QStringLiteral("COMPONENT")} + DISPLAY_DATA_LIST;
        for (const Value& row : MATRIX) {
            QStringList cells{tagOf(row)};
            // The blank first tip belongs to the tag column and keeps tips and cells aligned: two
            // chosen keys give three cells and three tips.
            QStringList tips{QString()};
            const Value& data = row.list()[4];
            for (const QString& key : DISPLAY_DATA_LIST) {
                const Value* v = data.isDict() ? data.dict().find(key) : nullptr;
                cells.push_back(v ? core::plainText(*v) : undefined);
                // The front cell is the tag and the back cell is the value just added, so this
                // must follow the push into cells.
                tips.push_back(origin(cells.front(), key, cells.back()));
            }
            body_table_matrix.push_back(cells);
            body_table_tooltips.push_back(tips);
        }
    }
}

void FrameData::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderCmdToggle(15);
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddTable();
}

// In COMPONENT mode the item is an atto's tag, otherwise a data key to add as a column. The atto
// is looked up in MATRIX as the last UpdateMatrix left it, before UpdateFrame reads the rows
// again.
void FrameData::MethodListOfButtons01(const QString& item) {
    if (DISPLAY_MODE == DISPLAY_MODE_SUBSYSTEM) {
        CURRENT_ATTO = item;
        // Stays in place when no row has this tag or the row's data is not a dictionary.
        CURRENT_DICT = core::FrameData::GetDummyDict();
        for (const Value& row : MATRIX) {
            if (tagOf(row) == item && row.list()[4].isDict()) {
                CURRENT_DICT = row.list()[4].dict();
                break;
            }
        }
    } else if (!DISPLAY_DATA_LIST.contains(item)) {
        // Columns appear in the order they were clicked. A key already shown is not added twice,
        // and columns are cleared only by the toggle, showAtto or a new entry to the page.
        DISPLAY_DATA_LIST.push_back(item);
    }
    UpdateFrame();
}

void FrameData::MethodCommandToggle() {
    DISPLAY_DATA_LIST.clear();
    DISPLAY_MODE = DISPLAY_MODE == DISPLAY_MODE_DATA ? DISPLAY_MODE_SUBSYSTEM : DISPLAY_MODE_DATA;
    if (parent_frame)
        UpdateParentFrame(parent_frame);
    UpdateFrame();
}

void FrameData::showAtto(const QString& tag) {
    DISPLAY_MODE = DISPLAY_MODE_SUBSYSTEM;
    DISPLAY_DATA_LIST.clear();
    // Fills MATRIX before the button method searches it; without this, the atto could be looked up
    // among rows of an earlier state, or none.
    UpdateMatrix();
    if (parent_frame)
        UpdateParentFrame(parent_frame);
    MethodListOfButtons01(tag);
}

// ---- VIEWER CHILDS

FrameChilds::FrameChilds() : Frames(VIEWER_CHILDS) {}

void FrameChilds::UpdateSettings(const PagePath& project_path) {
    SYSTEM = project_path.value(1);
    SUBSYSTEM = project_path.value(2);
    CURRENT_ATTO.clear();
    CURRENT_DICT.clear();
    const QString machine = SYSTEM;
    mapAndReport([machine] { core::FrameAutomapping::MappingChilds(machine); });
    // One empty list for each defined component, used as the data of an atto without a record. It
    // is rebuilt on entry so that it follows the current definitions, and must be complete before
    // rowsFor copies it.
    DUMMY_DICT.clear();
    for (const QString& c : core::FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT)) {
        DUMMY_DICT.set(c, Value::makeList());
    }
    MATRIX = rowsFor(VIEWER_CHILDS, SYSTEM, SUBSYSTEM, Value::makeDict(DUMMY_DICT));
    header_title = VIEWER_CHILDS;
}

void FrameChilds::UpdateMatrix() {
    body_list_buttons_01_title = QStringLiteral("COMPONENT");
    body_list_buttons_01_rainbow = false;
    body_list_buttons_01_list.clear();
    for (const Value& row : MATRIX)
        body_list_buttons_01_list.push_back(tagOf(row));
    body_table_title = CURRENT_ATTO;
    body_table_header_list = {QStringLiteral("COMPONENT"), QStringLiteral("CHILDS")};
    body_table_rows_to_hide.clear();
    body_table_matrix.clear();
    // A list of texts is joined, so A1 and A2 become "A1 - A2". An empty list gives an empty cell,
    // while a value that is no list, or a list with a single non-text entry, gives UNDEFINED.
    for (const auto& [component, tags] : CURRENT_DICT) {
        QString cell = QStringLiteral("UNDEFINED");
        if (tags.isList()) {
            QStringList names;
            bool texts = true;
            for (const Value& t : tags.list()) {
                texts &= t.isText();
                names.push_back(core::plainText(t));
            }
            if (texts)
                cell = names.join(QStringLiteral(" - "));
        }
        body_table_matrix.push_back({component, cell});
    }
}

void FrameChilds::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddBodyFrame();
    AddListOfButtons01();
    AddTable();
}

void FrameChilds::MethodListOfButtons01(const QString& item) {
    CURRENT_ATTO = item;
    // The fallback shows every defined component with an empty cell if the tag has no row with a
    // dictionary.
    CURRENT_DICT = DUMMY_DICT;
    for (const Value& row : MATRIX) {
        if (tagOf(row) == item && row.list()[4].isDict()) {
            CURRENT_DICT = row.list()[4].dict();
            break;
        }
    }
    UpdateFrame();
}

}  // namespace gui
