// Access levels: what the menu bar and the navigation tree may offer, and
// the level a fresh program starts at. The change of level, which purges
// definitions, lives with the model.
#include "core/files/configuration.h"
#include "core/files/project_lock.h"
#include "core/files/project_watch.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/store_journal.h"
#include "core/store/undo_history.h"

namespace core {

using namespace records;

namespace {

Value root(std::initializer_list<Value> fields) {
    return Value::makeList(fields);
}

}  // namespace

List Database::getHeaderRootsFilter() {
    OPEN_BY_TAG = false;
    List roots;
    const bool open = projectOpen();
    const int level = PASSWORD_ENABLE;
    if (level <= 5 && open) {
        roots.push_back(root({PAGE_GENERATE_MACHINE_FILES}));
        roots.push_back(root({PAGE_GENERATE_PROJECT_FILES}));
        roots.push_back(root({ADD, CONFIG_SYSTEM}));
    }
    // CHECK > FINDINGS shows mapped data, as VIEWER DATA does; the rules are
    // scripts, written where the ALL scripts are.
    if (level <= 4 && open)
        roots.push_back(root({CHECK, QStringLiteral("FINDINGS")}));
    if (level <= 3 && open)
        roots.push_back(root({MACHINE_SETTINGS}));
    if (level <= 2 && open) {
        roots.push_back(root({ADD, CONFIG_GLOBAL}));
        roots.push_back(root({ADD, CONFIG_DATA}));
        roots.push_back(root({ADD, CONFIG_COMPONENT}));
    }
    if (level <= 1 && open) {
        roots.push_back(root({CHECK, CHECK_RULES}));
        roots.push_back(root({PAGE_MAPPING, QStringLiteral("DATA TABLE")}));
        roots.push_back(root({ADD}));
        roots.push_back(root({CONFIG_GENERATORS}));
    }
    if (level == 0) {
        OPEN_BY_TAG = true;
        roots.push_back(root({CONFIG_EDITS}));
        roots.push_back(root({FRAME_COLORS}));
        roots.push_back(root({PAGE_MAPPING}));
    }
    return roots;
}

List Database::getTreeRootsFilter() {
    List roots;
    const int level = PASSWORD_ENABLE;
    const List components = get_root_list({ADD, CONFIG_COMPONENT}, 2);
    if (level <= 5)
        roots.push_back(root({MACHINES}));
    if (level <= 4) {
        roots.push_back(root({VIEWER_DATA}));
        roots.push_back(root({VIEWER_CHILDS}));
    }
    if (level <= 3) {
        roots.push_back(root({GENESCRIPTS}));
        for (const Value& c : components)
            roots.push_back(root({DEFAULT_DATA, c, SCRIPT_TYPE_TABLE}));
    }
    if (level <= 2)
        roots.push_back(root({VISUALIZATION}));
    if (level <= 1) {
        for (const Value& c : components)
            roots.push_back(root({DEFAULT_DATA, c, SCRIPT_TYPE_DEFAULT}));
        roots.push_back(root({DEFAULT_DATA, ALL, SCRIPT_TYPE_DEFAULT}));
    }
    if (level == 0)
        roots.push_back(root({DATA_EDITS}));
    return roots;
}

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
    list_of_tags = Value::makeDict();
    list_of_tags_temp = Value::makeDict();
    PROJECT_FILE_NAME = PROJECT_FILE_DEFAULT;
    PASSWORD_ENABLE = 5;
    USER = Configuration::userName(5);
    OPEN_BY_TAG = false;
    StoreJournal::restart();
}

}  // namespace core
