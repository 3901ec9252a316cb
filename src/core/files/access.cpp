// Access levels: what the menu bar and the navigation tree may offer, and
// the level a fresh program starts at. The change of level, which purges
// definitions, lives with the model.
#include "core/files/configuration.h"
#include "core/files/project_lock.h"
#include "core/files/project_watch.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/store_journal.h"
#include "core/store/undo_history.h"

namespace core {

using namespace records;

namespace {

Value root(std::initializer_list<Value> fields) {
    return Value::makeList(fields);
}

}  // namespace

// Builds the menu bar's roots in the order they are shown. Lower numbers carry more rights: an
// entry needing level 3 is offered at levels 0 to 3 and withheld at 4 and 5. Besides returning the
// list, the call sets OPEN_BY_TAG, so it is not a pure query.
List Database::getHeaderRootsFilter() {
    OPEN_BY_TAG = false;
    List roots;
    const bool open = projectOpen();
    const int level = PASSWORD_ENABLE;
    const auto allows = [level](int needed) { return level <= needed; };
    if (open && allows(levels::GENERATE_MACHINE_FILES))
        roots.push_back(root({PAGE_GENERATE_MACHINE_FILES}));
    if (open && allows(levels::GENERATE_PROJECT_FILES))
        roots.push_back(root({PAGE_GENERATE_PROJECT_FILES}));
    if (open && allows(levels::ADD_MACHINE))
        roots.push_back(root({ADD, CONFIG_SYSTEM}));
    // CHECK > FINDINGS shows mapped data, as VIEWER DATA does; the rules are
    // scripts, written where the ALL scripts are.
    if (open && allows(levels::CHECK_FINDINGS))
        roots.push_back(root({CHECK, QStringLiteral("FINDINGS")}));
    if (open && allows(levels::MACHINE_SETTINGS))
        roots.push_back(root({MACHINE_SETTINGS}));
    if (open && allows(levels::ADD_DEFINITIONS)) {
        // One level check covers all three definition kinds, so they appear or vanish together.
        roots.push_back(root({ADD, CONFIG_GLOBAL}));
        roots.push_back(root({ADD, CONFIG_DATA}));
        roots.push_back(root({ADD, CONFIG_COMPONENT}));
    }
    if (open && allows(levels::CHECK_RULES))
        roots.push_back(root({CHECK, CHECK_RULES}));
    if (open && allows(levels::DATA_TABLE))
        roots.push_back(root({PAGE_MAPPING, QStringLiteral("DATA TABLE")}));
    if (open && allows(levels::ADD_GENERATOR))
        roots.push_back(root({ADD}));
    if (open && allows(levels::CONFIG_GENERATORS))
        roots.push_back(root({CONFIG_GENERATORS}));
    // From here on the entries depend on the level alone and are offered with no project open.
    // OPEN_BY_TAG was cleared at the start, so it stays off if an exception ends the call before
    // this point.
    OPEN_BY_TAG = allows(levels::LINE_MODE);
    if (allows(levels::CONFIG_EDITS))
        roots.push_back(root({CONFIG_EDITS}));
    if (allows(levels::FRAME_COLORS))
        roots.push_back(root({FRAME_COLORS}));
    if (allows(levels::MAPPING))
        roots.push_back(root({PAGE_MAPPING}));
    return roots;
}

List Database::getTreeRootsFilter() {
    List roots;
    const int level = PASSWORD_ENABLE;
    // Fetched once because two of the blocks below add one root per component. With no components
    // those loops add nothing, while the ALL root of the default scripts is still offered.
    const List components = get_root_list({ADD, CONFIG_COMPONENT}, 2);
    const auto allows = [level](int needed) { return level <= needed; };
    if (allows(levels::MACHINES))
        roots.push_back(root({MACHINES}));
    if (allows(levels::VIEWER_DATA))
        roots.push_back(root({VIEWER_DATA}));
    if (allows(levels::VIEWER_CHILDS))
        roots.push_back(root({VIEWER_CHILDS}));
    if (allows(levels::GENESCRIPTS))
        roots.push_back(root({GENESCRIPTS}));
    if (allows(levels::DEFAULT_TABLE)) {
        for (const Value& c : components)
            roots.push_back(root({DEFAULT_DATA, c, SCRIPT_TYPE_TABLE}));
    }
    if (allows(levels::VISUALIZATION))
        roots.push_back(root({VISUALIZATION}));
    if (allows(levels::TABLE_SCRIPT)) {
        for (const Value& c : components)
            roots.push_back(root({DEFAULT_DATA, c, SCRIPT_TYPE_DEFAULT}));
        roots.push_back(root({DEFAULT_DATA, ALL, SCRIPT_TYPE_DEFAULT}));
    }
    if (allows(levels::DATA_EDITS))
        roots.push_back(root({DATA_EDITS}));
    return roots;
}

// Throws when the current level number is above the one given: with 2 required, level 3 is
// refused, and 2, 1 and 0 pass.
void Database::requireLevel(int level) {
    if (PASSWORD_ENABLE > level)
        throw AccessError(level);
}

// Access state of a fresh program: the store empty, level 5 and its user.
void Database::reset() {
    SAVED_FINGERPRINT.clear();
    SAVED_NAME.clear();
    ProjectFileWatch::forget();
    ProjectLock::reset();
    UndoHistory::clear();
    // Both stores get fresh empty dictionaries, after the lock, the watch and the undo history of
    // the former project have been dropped.
    list_of_tags = Value::makeDict();
    list_of_tags_temp = Value::makeDict();
    PROJECT_FILE_NAME = PROJECT_FILE_DEFAULT;
    // 5 is the highest level number and so the one with the fewest rights. The user name must be
    // looked up for the same number.
    PASSWORD_ENABLE = 5;
    USER = Configuration::userName(5);
    OPEN_BY_TAG = false;
    StoreJournal::restart();
}

}  // namespace core
