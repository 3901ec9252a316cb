/*
 * Builds the pieces of a generated Python script as text, each opening with a line break so that
 * they can be joined one after another. The pieces depend on each other through the names they
 * define: constantsBlock() gives the configured names variables that later pieces use as
 * dictionary keys, attoBlock() fills ATTO, DATA and CHILDS, and lowercaseNames() reads those. The
 * class Script must exist before the text of folderLines() and closingLine() runs. Nothing is kept
 * here between calls; lists and project name come from shared configuration and Database.
 */
#include "core/generation/generation_blocks.h"

#include "core/model/attos.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QStringList>

namespace core::generation {

using namespace records;

namespace {

// Component, member and setting names are pasted as names of the script:
// one that is not a name fails the assembly here.
QStringList names(const QString& list) {
    const QStringList out = FrameDatabaseConfig::definitionNames(list);
    // Only lists that isScriptNameList() accepts are checked, and one bad name ends the whole
    // block, not just its own line.
    if (isScriptNameList(list)) {
        for (const QString& name : out)
            requireScriptName(name, list);
    }
    return out;
}

// Names and paths between double quotes or in comments of the run text are
// escaped: a name read from a file must never end the string or the line.
QString q(const QString& text) {
    return doubleQuotedBody(text);
}

// For PUMP this gives PUMP = "PUMP". Later lines can then write DATA[PUMP] without quotes and
// reach the key "PUMP".
QString constant(const QString& name) {
    return name + QStringLiteral(" = \"") + q(name) + QLatin1Char('"');
}

}  // namespace

QString projectDataBlock(const QString& machine) {
    List machines;
    for (const QString& m : names(CONFIG_SYSTEM))
        machines.push_back(m);
    // The three plain assignments stand outside try, so they hold even when Corvane is missing.
    // Each copy to Corvane has a try of its own, so one that fails does not stop the next.
    const QStringList lines{
        QStringLiteral("LIST_MACHINES = ") + literalText(Value::makeList(std::move(machines))),
        QStringLiteral("MACHINE_NAME = \"") + q(machine) + QLatin1Char('"'),
        QStringLiteral("PROJECT_NAME = \"") + q(Database::PROJECT_FILE_NAME) + QLatin1Char('"'),
        QString(),
        QStringLiteral("try:"),
        QStringLiteral("    Corvane.LIST_MACHINES = LIST_MACHINES"),
        QStringLiteral("except:"),
        QStringLiteral("    pass"),
        QStringLiteral("try:"),
        QStringLiteral("    Corvane.MACHINE_NAME = MACHINE_NAME"),
        QStringLiteral("except:"),
        QStringLiteral("    pass"),
        QStringLiteral("try:"),
        QStringLiteral("    Corvane.PROJECT_NAME = PROJECT_NAME"),
        QStringLiteral("except:"),
        QStringLiteral("    pass"),
    };
    return QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n\n");
}

QString constantsBlock() {
    // The empty first entry makes the text open with a line break, as join() puts one between
    // entries. None follows the last entry, so the next piece has to bring its own.
    QStringList lines{QString(), constant(NUM_GENERAL), constant(NUM_SYSTEM), QString(), QString()};
    for (const QString& key : ATTO_KEYS)
        lines.push_back(constant(key));
    for (const QString& list : {CONFIG_COMPONENT, CONFIG_DATA, CONFIG_GLOBAL}) {
        for (const QString& name : names(list))
            lines.push_back(constant(name));
    }
    return lines.join(QLatin1Char('\n'));
}

QString missingLibrary(const QString& library) {
    QString text = QStringLiteral("\n#") + library +
                   QStringLiteral(" LIBRARY NOT FOUND\nFrameLogs.CHECK_POINT = \"No Library - ") +
                   library + QStringLiteral(" \"  \nFrameLogs.AddLogSTATUS()");
    // folderLines() and closingLine() refer to Script. This empty class lets the three folder
    // assignments and the generateAll() call run without a NameError, and the call does nothing.
    if (library == LIBRARY_API) {
        text += QStringLiteral(
            "\n#LIBRARY_API NOT FOUND\n"
            "class Script():\n"
            "    FOLDER_PATH = \"\"\n"
            "    FOLDER_PATH_INPUTS = \"\"\n"
            "    FOLDER_PATH_OUTPUTS = \"\"\n"
            "\n"
            "    @staticmethod\n"
            "    def generateAll():\n"
            "        pass");
    }
    return text;
}

QString libraryBanner(const QString& generator, const QString& library) {
    const QString rule(88, QLatin1Char('#'));
    const QStringList lines{QString(),
                            rule,
                            rule,
                            rule,
                            QStringLiteral("####              Software:      CORVANE"),
                            QStringLiteral("####              Generator:     ") + q(generator),
                            QStringLiteral("####              Library:       ") + library,
                            QStringLiteral("####"),
                            rule,
                            rule,
                            rule};
    return lines.join(QLatin1Char('\n'));
}

QString defaultsBlock() {
    // These defaults make the names usable before lowercaseNames() sets real values. MACHINE_NAME
    // must already be defined, which projectDataBlock() does.
    QStringList lines{
        QStringLiteral("machine_name      = MACHINE_NAME"),
        QStringLiteral("machine_component    = \"NA\""),
        QString(),
        QStringLiteral("id_component        = str(0)"),
        QStringLiteral("id_area     = str(0)"),
        QString(),
        QStringLiteral("tag_name         = \"NA\""),
        QStringLiteral("tag_area    = \"NA\""),
        QStringLiteral("tag_unit_number  = \"NA\""),
        QStringLiteral("tag_nickname     = \"NA\""),
        QStringLiteral("tag_subunit_number  = \"NA\""),
        QStringLiteral("tag_display_name = \"NA\""),
        QStringLiteral("childs = dict()"),
        QStringLiteral("SETTINGS = dict()"),
    };
    const QStringList settings = names(CONFIG_GLOBAL);
    for (const QString& m : names(CONFIG_DATA))
        lines.push_back(QStringLiteral("data_") + m.toLower() + QStringLiteral(" = \"NA\" "));
    // The entries come first because the next loop reads them. For Speed this gives
    // SETTINGS["Speed"] = "Speed" and then setting_speed = SETTINGS[Speed], where the bare Speed
    // is the variable from constantsBlock() holding the same text.
    for (const QString& s : settings) {
        lines.push_back(QStringLiteral("SETTINGS[\"") + q(s) + QStringLiteral("\"] = \"") + q(s) +
                        QStringLiteral("\" "));
    }
    for (const QString& s : settings) {
        lines.push_back(QStringLiteral("setting_") + s.toLower() + QStringLiteral(" = SETTINGS[") +
                        s + QLatin1Char(']'));
    }
    return QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

QString settingsBlock(const QString& machine) {
    FrameGlobals::UpdateGlobalMatrix();
    const QStringList settings = names(CONFIG_GLOBAL);
    const Dict stored = FrameGlobals::settingsOf(machine);
    Dict values;
    for (const QString& s : settings) {
        const Value* v = stored.find(s);
        // Each configured setting gets a key, with DUMMY_TAG where the machine has no value, so
        // the SETTINGS lookups below find it. Stored settings that are not configured are left
        // out.
        values.set(s, v ? *v : Value(DUMMY_TAG));
    }
    QStringList lines{QString(), QStringLiteral("SETTINGS = ") +
                                     literalText(Value::makeDict(std::move(values))) +
                                     QLatin1Char(' ')};
    // The new SETTINGS dict does not reach variables read from an earlier one, so they are
    // assigned again.
    for (const QString& s : settings) {
        lines.push_back(QStringLiteral("setting_") + s.toLower() + QStringLiteral(" = SETTINGS[") +
                        s + QLatin1Char(']'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString folderLines(const QString& root, const QString& inputs, const QString& outputs) {
    return QStringLiteral("\nScript.FOLDER_PATH = \"") + q(root) +
           QStringLiteral("\" \nScript.FOLDER_PATH_INPUTS = \"") + q(inputs) +
           QStringLiteral("\" \nScript.FOLDER_PATH_OUTPUTS = \"") + q(outputs) +
           QStringLiteral("\" \n\n");
}

FilledText attoBlock(const QString& machine, const Value& attoRow, const Value& dataRow,
                     const Value& childRow) {
    // Column 2 of attoRow is the component and column 3 the tag; dataRow and childRow keep their
    // values in column 4.
    const QString component = plainText(attoRow.at(2));
    const QString tag = plainText(attoRow.at(3));
    // Split before any output is built, so a tag without four parts throws and gives no partial
    // block.
    const auto parts = FrameAttos::splitTag(tag);
    if (!parts)
        throw CommandError(QStringLiteral("THE TAG %1 DOES NOT HAVE FOUR PARTS").arg(q(tag)));
    const QString display = FrameAttos::displayName(*parts);
    // FilledText is told for each piece whether it is fixed text, a comment, a quoted value or a
    // literal. Keys such as MACHINE stand unquoted, so the script must already have variables of
    // those names.
    FilledText out;
    out.add(QStringLiteral("\n\n") + QString(25, QLatin1Char('#')) + QStringLiteral(" ATTO "));
    out.addComment(q(display));
    out.add(u" \n\n\nATTO = dict()");
    out.addQuoted(u"\nATTO[MACHINE] = \"", machine, u"\" ");
    out.addQuoted(u"\nATTO[COMPONENT] = \"", component, u"\" ");
    out.addQuoted(u"\nATTO[NAME] = \"", tag, u"\" ");
    out.addQuoted(u"\nATTO[SUBSYSTEM] = \"", parts->area, u"\"  ");
    out.addQuoted(u"\nATTO[UNIT_NUMBER] = \"", parts->unit, u"\"  ");
    out.addQuoted(u"\nATTO[NICKNAME] = \"", parts->nickname, u"\"  ");
    out.addQuoted(u"\nATTO[SUBUNIT_NUMBER] = \"", parts->subunit, u"\"  ");
    out.addQuoted(u"\nATTO[DISPLAY_NAME] = \"", display, u"\"  ");
    out.add(u"\nDATA = ");
    out.addLiteral(dataRow.at(4));
    out.add(u" \nCHILDS = ");
    out.addLiteral(childRow.at(4));
    out.add(u" ");
    return out;
}

QString lowercaseNames() {
    // Text from ATTO is wrapped in str(), but the two numbers in int(): a unit of "07" stays "07"
    // in ATTO[UNIT_NUMBER] and becomes 7 in tag_unit_number. A part that is not a number raises
    // ValueError when the script runs.
    QStringList lines{
        QStringLiteral("machine_name      = str( ATTO[MACHINE] )"),
        QStringLiteral("machine_component    = str( ATTO[COMPONENT] )"),
        QString(),
        QStringLiteral("id_component        = str( DATA[COMPONENT_ID] )"),
        QStringLiteral("id_area     = str( DATA[SUBSYSTEM_ID] )"),
        QString(),
        QString(),
        QStringLiteral("tag_name         = str( ATTO[NAME] )"),
        QStringLiteral("tag_area    = str( ATTO[SUBSYSTEM] )"),
        QStringLiteral("tag_unit_number         = int( ATTO[UNIT_NUMBER] )"),
        QStringLiteral("tag_nickname     = str( ATTO[NICKNAME] )"),
        QStringLiteral("tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )"),
        QStringLiteral("tag_display_name = str( ATTO[DISPLAY_NAME] )"),
        QStringLiteral("childs = CHILDS"),
    };
    // A name like Flow gives data_flow = DATA[Flow], so the atto's data needs a key for each
    // configured name.
    for (const QString& m : names(CONFIG_DATA)) {
        lines.push_back(QStringLiteral("data_") + m.toLower() + QStringLiteral(" = DATA[") + m +
                        QLatin1Char(']'));
    }
    for (const QString& c : names(CONFIG_COMPONENT)) {
        lines.push_back(QStringLiteral("childs_of_") + c.toLower() + QStringLiteral(" = CHILDS[") +
                        c + QLatin1Char(']'));
    }
    // Reads SETTINGS again, so a setting_ variable that the script changed goes back to the value
    // in the dict.
    for (const QString& s : names(CONFIG_GLOBAL)) {
        lines.push_back(QStringLiteral("setting_") + s.toLower() + QStringLiteral(" = SETTINGS[") +
                        s + QLatin1Char(']'));
    }
    return QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

// The text before this only defines and assigns on Script; this call starts its work, so it goes
// last.
QString closingLine() {
    return QStringLiteral("\nScript.generateAll()\n");
}

}  // namespace core::generation
