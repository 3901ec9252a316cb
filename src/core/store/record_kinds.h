#pragma once

#include "core/store/value.h"

#include <QString>
#include <QStringList>

// The names that records are built from: record kinds, definition lists,
// dictionary keys and markers. Files and scripts carry these exact texts, so
// they are spelled here once and everything else refers to them.
namespace core::records {

// ---- Record kinds (each is also the ID of the page that owns the records)
inline const QString CONFIGURATION = QStringLiteral("CONFIGURATION");
inline const QString FRAME_COLORS = QStringLiteral("FRAME COLORS");
inline const QString ADD = QStringLiteral("ADD");
inline const QString NAVIGATION = QStringLiteral("NAVIGATION");
inline const QString MACHINES = QStringLiteral("MACHINES");
inline const QString VISUALIZATION = QStringLiteral("VISUALIZATION");
inline const QString VIEWER_CHILDS = QStringLiteral("VIEWER CHILDS");
inline const QString VIEWER_DATA = QStringLiteral("VIEWER DATA");
inline const QString MACHINE_SETTINGS = QStringLiteral("MACHINE SETTINGS");
inline const QString DEFAULT_DATA = QStringLiteral("DEFAULT DATA");
inline const QString CONFIG_EDITS = QStringLiteral("CONFIG EDITS");
inline const QString DATA_EDITS = QStringLiteral("DATA EDITS");
inline const QString GENESCRIPTS = QStringLiteral("GENESCRIPTS");
inline const QString LIBRARY = QStringLiteral("LIBRARY");
inline const QString CONFIG_GENERATORS = QStringLiteral("CONFIG GENERATORS");
// The project's check rules: [CHECK, RULES, text]. A project whose user
// never wrote rules has no record of this kind, and not the kind either.
inline const QString CHECK = QStringLiteral("CHECK");

// ---- Page IDs that own no records
inline const QString PAGE_MAPPING = QStringLiteral("MAPPING");
inline const QString PAGE_GENERATE_MACHINE_FILES = QStringLiteral("GENERATE MACHINE FILES");
inline const QString PAGE_GENERATE_PROJECT_FILES = QStringLiteral("GENERATE PROJECT FILES");
inline const QString PAGE_GENERATORS_EXPORT = QStringLiteral("GENERATORS EXPORT");

// ---- CONFIGURATION records: [CONFIGURATION, field, value], always three fields
inline constexpr std::size_t CONFIGURATION_FIELDS = 3;
inline const QString CONFIG_FILE_NAME = QStringLiteral("FILE_NAME");
inline const QString CONFIG_FILE_TYPE = QStringLiteral("FILE_TYPE");
inline const QString CONFIG_FILE_TYPE_PROJECT = QStringLiteral("FILE_TYPE_PROJECT");
inline const QString CONFIG_FILE_TYPE_ENGINE = QStringLiteral("FILE_TYPE_ENGINE");
inline const QString CONFIG_FILE_TYPE_GENERATOR = QStringLiteral("FILE_TYPE_GENERATOR");
inline const QString CONFIG_COMPATIBILITY = QStringLiteral("COMPATIBILITY");
inline const QString VERSION_COMPATIBILITY = QStringLiteral("V03");

// ---- FRAME COLORS records: [FRAME COLORS, slot, colour, font, size], five fields
inline constexpr std::size_t FRAME_COLORS_FIELDS = 5;
inline const QString CONFIG_A = QStringLiteral("A");
inline const QString CONFIG_B = QStringLiteral("B");
inline const QString CONFIG_C = QStringLiteral("C");
inline const QString CONFIG_D = QStringLiteral("D");
inline const QStringList STYLE_SLOTS = {CONFIG_A, CONFIG_B, CONFIG_C, CONFIG_D};

// The four style records a project gets when it has none, in slot order.
List defaultFrameColors();

// ---- ADD records: [ADD, list, name], three fields; the five definition lists
inline constexpr std::size_t ADD_FIELDS = 3;
inline const QString CONFIG_GLOBAL = QStringLiteral("SETTINGS");
inline const QString CONFIG_SYSTEM = QStringLiteral("MACHINE");
inline const QString CONFIG_COMPONENT = QStringLiteral("COMPONENT");
inline const QString CONFIG_DATA = QStringLiteral("DATA");
inline const QString CONFIG_GENERATOR = QStringLiteral("GENERATOR");
inline const QStringList DEFINITION_LISTS = {CONFIG_GLOBAL, CONFIG_SYSTEM, CONFIG_COMPONENT,
                                             CONFIG_DATA, CONFIG_GENERATOR};

// ---- Atto feature dictionaries (MACHINES and VISUALIZATION), keys in order
inline const QString FEATURE_TEXT = QStringLiteral("TEXT");
inline const QString FEATURE_COLOR = QStringLiteral("COLOR");
inline const QString FEATURE_X = QStringLiteral("X");
inline const QString FEATURE_Y = QStringLiteral("Y");
inline const QString FEATURE_WIDTH = QStringLiteral("WIDTH");
inline const QString FEATURE_HEIGHT = QStringLiteral("HEIGHT");
inline const QString FEATURE_FONT = QStringLiteral("FONT");
// The stored key is spelled WRAPLENGHT; files depend on that spelling.
inline const QString FEATURE_WRAPLENGHT = QStringLiteral("WRAPLENGHT");
inline const QString FEATURE_LAYER = QStringLiteral("LAYER");
inline const QString FEATURE_NICKNAME = QStringLiteral("NICKNAME");
inline const QStringList FEATURE_KEYS = {
    FEATURE_TEXT,   FEATURE_COLOR, FEATURE_X,          FEATURE_Y,     FEATURE_WIDTH,
    FEATURE_HEIGHT, FEATURE_FONT,  FEATURE_WRAPLENGHT, FEATURE_LAYER, FEATURE_NICKNAME};

// ---- Atto key set: how scripts see one atto, keys in order
inline const QString ATTO_MACHINE = CONFIG_SYSTEM;
inline const QString ATTO_COMPONENT = CONFIG_COMPONENT;
inline const QString TAG = QStringLiteral("NAME");
inline const QString NAME_SUBSYSTEM = QStringLiteral("SUBSYSTEM");
inline const QString NUM_UNIT = QStringLiteral("UNIT_NUMBER");
inline const QString NAME_NICKNAME = QStringLiteral("NICKNAME");
inline const QString NUM_SUBUNIT = QStringLiteral("SUBUNIT_NUMBER");
inline const QString DISPLAY = QStringLiteral("DISPLAY_NAME");
inline const QStringList ATTO_KEYS = {ATTO_MACHINE, ATTO_COMPONENT, TAG,         NAME_SUBSYSTEM,
                                      NUM_UNIT,     NAME_NICKNAME,  NUM_SUBUNIT, DISPLAY};

// ---- Data dictionaries (VIEWER DATA): the running numbers come first
inline const QString NUM_GENERAL = QStringLiteral("COMPONENT_ID");
inline const QString NUM_SYSTEM = QStringLiteral("SUBSYSTEM_ID");

// ---- Markers
// The value of anything not given one yet.
inline const QString DUMMY_TAG = QStringLiteral("NA");
// A value still to be modified; an edit carrying it keeps the mapped value.
inline const QString TO_MODIFY_TAG = QStringLiteral("TO_MODIFY");

// ---- MACHINE SETTINGS records: [MACHINE SETTINGS, machine, setting, value], four fields
inline constexpr std::size_t MACHINE_SETTINGS_FIELDS = 4;

// ---- DEFAULT DATA records: [DEFAULT DATA, component or ALL, script type, content]
inline const QString ALL = QStringLiteral("ALL");
inline const QString SCRIPT_TYPE_DEFAULT = QStringLiteral("TABLE SCRIPT");
inline const QString SCRIPT_TYPE_AI = QStringLiteral("AI");
inline const QString SCRIPT_TYPE_TABLE = QStringLiteral("TABLE");
inline const QStringList SCRIPT_TYPES = {SCRIPT_TYPE_DEFAULT, SCRIPT_TYPE_AI, SCRIPT_TYPE_TABLE};

// ---- CONFIG EDITS flags
inline const QString EDIT_YES = QStringLiteral("YES");
inline const QString EDIT_NO = QStringLiteral("NO");

// ---- GENESCRIPTS: a generator's start and end scripts
inline const QString SCRIPT_START = QStringLiteral("INITIALIZE");
inline const QString SCRIPT_END = QStringLiteral("FINALIZE");

// ---- LIBRARY types: the three library files of a generator
inline const QString LIBRARY_API = QStringLiteral("LIBRARY_API");
inline const QString LIBRARY_GENERATOR = QStringLiteral("LIBRARY_GENERATOR");
inline const QString LIBRARY_CONFIGURATION = QStringLiteral("LIBRARY_CONFIGURATION");
inline const QStringList LIBRARY_TYPES = {LIBRARY_API, LIBRARY_GENERATOR, LIBRARY_CONFIGURATION};

// ---- CHECK records: [CHECK, RULES, text], three fields, at most one
inline constexpr std::size_t CHECK_FIELDS = 3;
inline const QString CHECK_RULES = QStringLiteral("RULES");

// ---- CONFIG GENERATORS: what a generator produces files for
inline const QString GENERATOR_TYPE_MACHINE = QStringLiteral("MACHINE");
inline const QString GENERATOR_TYPE_PROJECT = QStringLiteral("PROJECT");

// Records of the kinds with a fixed length are taken apart field by field;
// one of another length fails the command that reads it (ValueError).
const List& requireFields(const Value& record, std::size_t count);

}  // namespace core::records
