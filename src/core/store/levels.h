#pragma once

// The access level each operation needs (0 opens everything, 5 the least),
// in one table: the core's checks, the menu bar's and the tree's filters,
// the window's buttons, the batch program's command table and the module
// all read their level here, so no door can drift from the others. Each row
// names the operation, its level and its doors: the window's menu or tree
// path (" > " between names, "*" for any component), the batch command and
// the module method ("" where there is none; several are separated by
// blanks). Rows without doors are what a level changes in how work is done.
//
// A new gated operation is one row here; its check is
// Database::requireLevel(levels::NAME).
#define CORVANE_OPERATIONS(X)                                                                \
    X(PROJECT_OPEN, 5, "PROJECT > PROJECT OPEN", "", "open")                                 \
    X(PROJECT_SAVE, 5, "PROJECT > PROJECT SAVE", "save", "Project.save")                     \
    X(PROJECT_INFO, 5, "PROJECT > PROJECT INFO", "info", "")                                 \
    X(GENERATE_MACHINE_FILES, 5, "GENERATE MACHINE FILES", "generate", "Project.generate")   \
    X(GENERATE_PROJECT_FILES, 5, "GENERATE PROJECT FILES", "generate-project",               \
      "Project.generate_project")                                                            \
    X(PLAN, 5, "", "plan", "")                                                               \
    X(VERIFY, 5, "", "verify", "")                                                           \
    X(ADD_MACHINE, 5, "ADD > MACHINE", "", "")                                               \
    X(MACHINES, 5, "MACHINES", "", "Machine.add_atto")                                       \
    X(PROJECT_NAME_WITHOUT_PROJECT, 4, "PROJECT > PROJECT NAME", "", "")                     \
    X(MANIFEST_EXPORT, 4, "PROJECT > MANIFEST EXPORT", "manifest-export", "")                \
    X(MANIFEST_IMPORT, 4, "PROJECT > MANIFEST IMPORT", "manifest-import",                    \
      "Project.import_manifest")                                                             \
    X(VIEWER_DATA, 4, "VIEWER DATA", "explain", "Project.explain Project.map")               \
    X(VIEWER_CHILDS, 4, "VIEWER CHILDS", "", "")                                             \
    X(CHECK_FINDINGS, 4, "CHECK > FINDINGS", "check", "")                                    \
    X(MACHINE_SETTINGS, 3, "MACHINE SETTINGS", "", "Machine.set_setting")                    \
    X(GENESCRIPTS, 3, "GENESCRIPTS", "", "")                                                 \
    X(DEFAULT_TABLE, 3, "DEFAULT DATA > * > TABLE", "", "Project.set_table")                 \
    X(ENGINE_EXPORT, 2, "PROJECT > ENGINE EXPORT", "engine-export", "")                      \
    X(ENGINE_IMPORT, 2, "PROJECT > ENGINE IMPORT", "engine-import", "Project.import_engine") \
    X(GENERATOR_IMPORT, 2, "PROJECT > GENERATOR IMPORT", "generator-import",                 \
      "Project.import_generator")                                                            \
    X(GENERATOR_DELETE, 2, "PROJECT > GENERATOR DELETE", "generator-delete", "")             \
    X(ADD_DEFINITIONS, 2, "ADD > COMPONENT", "", "")                                         \
    X(VISUALIZATION, 2, "VISUALIZATION", "", "")                                             \
    X(UPDATE_METHODS, 2, "", "update-methods", "")                                           \
    X(GENERATOR_EXPORT, 1, "PROJECT > GENERATOR EXPORT", "generator-export", "")             \
    X(ADD_GENERATOR, 1, "ADD > GENERATOR", "", "")                                           \
    X(DATA_TABLE, 1, "MAPPING > DATA TABLE", "", "")                                         \
    X(CONFIG_GENERATORS, 1, "CONFIG GENERATORS", "", "")                                     \
    X(TABLE_SCRIPT, 1, "DEFAULT DATA > * > TABLE SCRIPT", "", "Project.set_all_script")      \
    X(GENESCRIPT_SAVE, 1, "", "", "Project.set_genescript")                                  \
    X(CHECK_RULES, 1, "CHECK > RULES", "", "")                                               \
    X(SHOW_CONTENT, 1, "", "show", "Project.diff")                                           \
    X(DIFF, 1, "", "diff", "")                                                               \
    X(PLAIN_COPIES, 1, "", "", "")                                                           \
    X(ANY_COMPATIBILITY, 1, "", "", "")                                                      \
    X(LIBRARY_API_FROM_WORKSPACE, 1, "", "", "")                                             \
    X(MAPPING, 0, "MAPPING > ALL", "", "")                                                   \
    X(CONFIG_EDITS, 0, "CONFIG EDITS", "", "Project.set_editable")                           \
    X(DATA_EDITS, 0, "DATA EDITS", "", "Machine.set_edit")                                   \
    X(FRAME_COLORS, 0, "FRAME COLORS", "", "")                                               \
    X(LINE_MODE, 0, "", "", "")                                                              \
    X(DEBUG_COPIES, 0, "", "", "")                                                           \
    X(MANIFEST_ANY_NICKNAME, 0, "", "", "")

#include <string_view>

namespace core {

namespace levels {
#define CORVANE_LEVEL_CONSTANT(name, level, menu, batch, module) inline constexpr int name = level;
CORVANE_OPERATIONS(CORVANE_LEVEL_CONSTANT)
#undef CORVANE_LEVEL_CONSTANT
}  // namespace levels

// One row of the table, for what walks it (the tests of every door).
struct OperationLevel {
    const char* name;
    int level;
    const char* menu;
    const char* batch;
    const char* module;
};

inline constexpr OperationLevel OPERATION_LEVELS[] = {
#define CORVANE_LEVEL_ROW(name, level, menu, batch, module) {#name, level, menu, batch, module},
    CORVANE_OPERATIONS(CORVANE_LEVEL_ROW)
#undef CORVANE_LEVEL_ROW
};

// Whether a door list ("Project.explain Project.map") names the door.
constexpr bool namesDoor(std::string_view doors, std::string_view door) {
    while (!doors.empty()) {
        const std::size_t blank = doors.find(' ');
        if (doors.substr(0, blank) == door)
            return true;
        if (blank == std::string_view::npos)
            break;
        doors.remove_prefix(blank + 1);
    }
    return false;
}

// The level of the row whose batch command (or module method) is the
// given one; -1 when no row names it.
constexpr int levelOfBatchCommand(std::string_view command) {
    for (const OperationLevel& row : OPERATION_LEVELS) {
        if (namesDoor(row.batch, command))
            return row.level;
    }
    return -1;
}
constexpr int levelOfModuleMethod(std::string_view method) {
    for (const OperationLevel& row : OPERATION_LEVELS) {
        if (namesDoor(row.module, method))
            return row.level;
    }
    return -1;
}

}  // namespace core
