// Access levels: what the menu bar and the navigation tree may offer, and
// the change of level by access code.
#include "database/command_error.h"
#include "database/configuration.h"
#include "database/database.h"
#include "pages/framework/frame_logs.h"
#include "pages/framework/notifier.h"
#include "pages/model/database_config.h"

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
    if (level <= 3 && open)
        roots.push_back(root({MACHINE_SETTINGS}));
    if (level <= 2 && open) {
        roots.push_back(root({ADD, CONFIG_GLOBAL}));
        roots.push_back(root({ADD, CONFIG_DATA}));
        roots.push_back(root({ADD, CONFIG_COMPONENT}));
    }
    if (level <= 1 && open) {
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

bool Database::changeUser(const QString& new_name) {
    const QString typed = filterConstantName(new_name);
    bool matched = false;
    // Levels are tried from 0 up, so of two equal codes the lower level wins.
    for (int level = 0; level < Configuration::kLevels && !matched; ++level) {
        if (Configuration::codeMatches(level, typed)) {
            PASSWORD_ENABLE = level;
            USER = Configuration::userName(level);
            matched = true;
        }
    }
    if (matched) {
        // Purges again for the list last chosen or purged.
        FrameDatabaseConfig::cleanConfigurationDatabase(FrameDatabaseConfig::ITEM_SELECTED);
        FrameDatabaseConfig::cleanConfigurationVisualization();
        Notifier::instance().rebuildTree();
        Notifier::instance().rebuildMenu();
        Notifier::instance().followStore();
    }
    // A wrong code must not look like an accepted one that gave the guest.
    FrameLogs::DisplayLog((matched ? QString() : QStringLiteral("ACCESS CODE NOT RECOGNISED - ")) +
                          QStringLiteral("CURRENT USER : ") + USER);
    return matched;
}

}  // namespace core
