/*
 * Generates the table script of each component from its table of default-value expressions.
 * UpdateAllScriptTableDicts fits each table to the current data members, stores it, and then
 * stores a script made of a shared header and one guarded addScript call per member. The scripts
 * are only text here; assembleMappingScript later places them behind the atto block that defines
 * DATA, ATTO and CHILDS. The option lists repeat names that the header defines, so a change to the
 * header's names has to be made there too.
 */
#include "core/mapping/mapscripts.h"

#include "core/model/data.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

namespace core {

using namespace records;

// The int conversions turn a subunit "03" into 3. They run ahead of the guarded assignments, so
// unit and subunit have to be numeric for the script to reach its first addScript.
QString FrameMapscripts::tableScriptHeader(const QStringList& components) {
    QString text = QStringLiteral(
        "\n\n"
        "id_component        = int( DATA[COMPONENT_ID] )\n"
        "id_area     = int( DATA[SUBSYSTEM_ID] )\n"
        "\n"
        "machine_name      = str( ATTO[MACHINE] )\n"
        "machine_component    = str( ATTO[COMPONENT] )\n"
        "\n"
        "tag_name         = str( ATTO[NAME] )\n"
        "tag_area    = str( ATTO[SUBSYSTEM] )\n"
        "tag_unit_number  = int( ATTO[UNIT_NUMBER] )\n"
        "tag_nickname     = str( ATTO[NICKNAME] )\n"
        "tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )\n"
        "tag_display_name = str( ATTO[DISPLAY_NAME] )\n"
        "NA = \"NA\"\n"
        "TO_MODIFY = \"TO_MODIFY\"\n"
        "childs = CHILDS");
    for (const QString& c : components) {
        requireScriptName(c, CONFIG_COMPONENT);
        // The component is pasted as a bare name, in lower case for the variable and unchanged for
        // the key: MOTOR gives childs_of_motor = CHILDS[MOTOR]. The key works because the
        // assembled script defines a constant for each component.
        text += QStringLiteral("\nchilds_of_") + c.toLower() + QStringLiteral(" = CHILDS[") + c +
                QStringLiteral("] ");
    }
    return text + QLatin1Char('\n');
}

QString FrameMapscripts::assignmentAttempt(const QString& component, const QString& member,
                                           const QString& value) {
    requireScriptName(component, CONFIG_COMPONENT);
    requireScriptName(member, CONFIG_DATA);
    // The value is pasted as an expression, not as quoted text, so tag_name yields the atto's tag
    // and an untouched NA resolves through the header's NA variable. An empty value becomes str(),
    // which is an empty text. Each member has its own try, so one failing expression is logged and
    // the following members are still assigned.
    return QStringLiteral("\ntry:\n    addScript( 0 , 100 , ") + component + QStringLiteral(" , ") +
           member + QStringLiteral(" , str(") + value +
           QStringLiteral(
               ") )\n"
               "except:\n"
               "    FrameLogs.CHECK_POINT = \"Error Mapping: ") +
           component + QStringLiteral(" -> ") + member +
           QStringLiteral(
               " -> \" + str( tag_name )\n"
               "    FrameLogs.AddLogSTATUS()\n"
               "            ");
}

void FrameMapscripts::UpdateAllScriptTableDicts() {
    // Every mapping starts here: none starts while a name cannot be pasted.
    requireScriptNames();
    const QStringList components = FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT);
    const QString header = tableScriptHeader(components);
    for (const QString& component : components) {
        Dict table = FrameData::GetDummyDict();
        const List tableRoot{DEFAULT_DATA, component, SCRIPT_TYPE_TABLE};
        for (const Value& row : Database::get_root_matrix(tableRoot)) {
            const List& f = row.list();
            if (f.size() < 4 || !f[3].isDict())
                continue;
            // Walks the keys of the fresh table, not the stored ones: with A and B stored and B
            // and C now defined, B keeps its expression, C stays at the dummy value and A is
            // dropped. If several records exist, a later one overrides an earlier one.
            for (auto& [key, value] : table) {
                if (const Value* storedValue = f[3].dict().find(key))
                    value = *storedValue;
            }
        }
        const Value tableValue = Value::makeDict(std::move(table));
        Database::replace_root_matrix(
            tableRoot, {Value::makeList({DEFAULT_DATA, component, SCRIPT_TYPE_TABLE, tableValue})});
        // The stored table keeps one entry per data member.
        tableValue.dict().remove(NUM_GENERAL);
        tableValue.dict().remove(NUM_SYSTEM);

        QString script = header;
        // The two id keys have been removed by now; otherwise each would get an addScript call as
        // if it were a data member.
        for (const auto& [member, expression] : tableValue.dict()) {
            script += assignmentAttempt(component, member, plainText(expression));
        }
        // The whole script record is replaced, so text changed by hand in it lasts only until the
        // next run.
        Database::replace_root_matrix(
            {DEFAULT_DATA, component, SCRIPT_TYPE_DEFAULT},
            {Value::makeList({DEFAULT_DATA, component, SCRIPT_TYPE_DEFAULT, script})});
    }
}

QStringList FrameMapscripts::getOptionsListForTable() {
    QStringList options{QString(),
                        QStringLiteral("id_component"),
                        QStringLiteral("id_area"),
                        QString(),
                        QStringLiteral("machine_name"),
                        QStringLiteral("machine_component"),
                        QString(),
                        QStringLiteral("tag_name"),
                        QStringLiteral("tag_area"),
                        QStringLiteral("tag_unit_number"),
                        QStringLiteral("tag_nickname"),
                        QStringLiteral("tag_subunit_number"),
                        QStringLiteral("tag_display_name"),
                        QString()};
    // Lower-cased in the same way as in tableScriptHeader, so that the offered name is one the
    // script defines.
    for (const QString& c : FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT)) {
        options.push_back(QStringLiteral("childs_of_") + c.toLower());
    }
    options.push_back(QString());
    return options;
}

QStringList FrameMapscripts::getOptionsList() {
    const QStringList components = FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT);
    QStringList options{QString(), QStringLiteral("addScript"), QString(),
                        QStringLiteral("LIST_COMPONENTS")};
    // Components are offered twice, as LIST_COMPONENTS[MOTOR] for the tags and as plain MOTOR. The
    // header's names are absent because the ALL script is assembled without that header.
    for (const QString& c : components)
        options.push_back(QStringLiteral("LIST_COMPONENTS[") + c + QLatin1Char(']'));
    options += components;
    options.push_back(QString());
    options += FrameDatabaseConfig::definitionNames(CONFIG_DATA);
    return options;
}

void FrameMapscripts::saveAllScript(const QString& text) {
    Database::requireLevel(levels::TABLE_SCRIPT);
    Database::replace_root_matrix({ID, records::ALL, SCRIPT_TYPE_DEFAULT},
                                  {Value::makeList({ID, records::ALL, SCRIPT_TYPE_DEFAULT, text})});
}

// Stores the table alone; the component's script keeps its old expressions until
// UpdateAllScriptTableDicts runs.
void FrameMapscripts::saveTable(const QString& component, Dict table) {
    Database::requireLevel(levels::DEFAULT_TABLE);
    Database::replace_root_matrix(
        {ID, component, SCRIPT_TYPE_TABLE},
        {Value::makeList({ID, component, SCRIPT_TYPE_TABLE, Value::makeDict(std::move(table))})});
}

}  // namespace core
