/*
 * Keeps two sides of generated Python in step: the method definitions in a generator's
 * configuration library file and the calls to them in its stored genescripts. UpdateMethod writes
 * both from the same methodName and parameterNames, the library first and the genescript after it.
 * Existing lines are found by their text and replaced, others are appended, and the rest of both
 * texts is kept. UpdateAllMethods repeats this for each component and for INITIALIZE and FINALIZE.
 */
#include "core/generation/genescripts.h"

#include "core/files/generator.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

namespace core {

using namespace records;

namespace {

// Method and parameter names are made from these names.
QStringList names(const QString& list) {
    const QStringList out = FrameDatabaseConfig::definitionNames(list);
    // Only lists that isScriptNameList accepts are checked, and one bad name stops the caller
    // before it has built anything from the list.
    if (isScriptNameList(list)) {
        for (const QString& name : out)
            requireScriptName(name, list);
    }
    return out;
}

// Whether `line` holds `head` directly followed by "(" or a blank.
bool holdsCall(const QString& line, const QString& head) {
    // The character after the name decides, so "    def addMotor" matches "    def addMotor(" but
    // not "    def addMotorValve(". The search goes on after a miss because a longer name may come
    // before the right one, and a name at the very end of the line doesn't count.
    for (qsizetype at = line.indexOf(head); at >= 0; at = line.indexOf(head, at + 1)) {
        const qsizetype next = at + head.size();
        if (next < line.size() &&
            (line[next] == QLatin1Char('(') || line[next] == QLatin1Char(' ')))
            return true;
    }
    return false;
}

QString joinTexts(const QStringList& names, const std::function<QString(const QString&)>& text) {
    QStringList parts;
    for (const QString& n : names)
        parts.push_back(text(n));
    return parts.join(QStringLiteral(" , "));
}

void updateLibraryMethod(const QString& generator, const QString& component) {
    const QStringList folder{Database::FOLDER_INPUTS, generator};
    const QString file =
        Generator::getPathString(folder) + LIBRARY_CONFIGURATION + QStringLiteral(".py");
    const auto [found, text] = Generator::getTextFromFile(file);
    // Without a library file nothing is created here; UpdateMethod still updates the genescript.
    if (!found)
        return;
    const QString method = FrameGeneratorScripts::methodName(component);
    const QString parameters =
        joinTexts(FrameGeneratorScripts::parameterNames(component), [](const QString& n) {
            // Every parameter gets a default, an empty dictionary for childs and "NA" for the
            // others, so a call that leaves some out still works.
            return QLatin1Char(' ') + n + QStringLiteral(" = ") +
                   (n == QLatin1String("childs") ? QStringLiteral("{}")
                                                 : QStringLiteral("\"NA\"")) +
                   QLatin1Char(' ');
        });
    const QString signature = QStringLiteral("    def ") + method + QStringLiteral("( ") +
                              parameters + QStringLiteral(" ): ");
    const QString head = QStringLiteral("    def ") + method;

    QStringList lines = text.split(QLatin1Char('\n'));
    bool replaced = false;
    for (QString& line : lines) {
        if (holdsCall(line, head)) {
            // Only the definition line changes, so a body written below it stays as it was.
            line = signature;
            replaced = true;
        }
    }
    QString updated = lines.join(QLatin1Char('\n'));
    if (!replaced) {
        // A new method gets pass as its body, which Python needs for a valid definition. This form
        // has a blank before the bracket and the replaced one has none; holdsCall accepts both, so
        // a later update finds the method and doesn't append it twice.
        updated += QStringLiteral("\n    @staticmethod\n    def ") + method +
                   QStringLiteral(" ( ") + parameters + QStringLiteral(" ):\n        pass\n");
    }
    Generator::generateFile(folder, LIBRARY_CONFIGURATION, QStringLiteral(".py"), updated);
}

}  // namespace

// Turns an underscored name into camel case: MOTOR_VALVE is lowered to motor_valve, each
// underscore is dropped and raises the next letter, and the result is addMotorValve.
QString FrameGeneratorScripts::methodName(const QString& component) {
    QString out = QStringLiteral("add");
    bool upper = true;
    for (const QChar c : component.toLower()) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? QString(c).toUpper() : QString(c);
        upper = false;
    }
    return out;
}

// Gives the names for both the definition and the call, so the two can't drift apart. INITIALIZE
// and FINALIZE run outside any atto and get only the machine name and the settings; a setting
// SPEED becomes setting_speed.
QStringList FrameGeneratorScripts::parameterNames(const QString& component) {
    QStringList out{QStringLiteral("machine_name")};
    if (component != SCRIPT_START && component != SCRIPT_END) {
        out << QStringLiteral("machine_component") << QStringLiteral("id_component")
            << QStringLiteral("id_area") << QStringLiteral("tag_name") << QStringLiteral("tag_area")
            << QStringLiteral("tag_unit_number") << QStringLiteral("tag_nickname")
            << QStringLiteral("tag_subunit_number") << QStringLiteral("tag_display_name");
        for (const QString& m : names(CONFIG_DATA))
            out.push_back(QStringLiteral("data_") + m.toLower());
        out.push_back(QStringLiteral("childs"));
    }
    for (const QString& s : names(CONFIG_GLOBAL))
        out.push_back(QStringLiteral("setting_") + s.toLower());
    return out;
}

QString FrameGeneratorScripts::getheader(const QString& component) {
    const QString rule(80, QLatin1Char('#'));
    return rule + QStringLiteral("\n#") + component + QLatin1Char('\n') + rule + QLatin1Char('\n');
}

QString FrameGeneratorScripts::scriptText(const QString& generator, const QString& component) {
    // A missing row, or one too short to hold a text in field 3, gives the header comment as the
    // starting script.
    const List stored = Database::get_root_matrix({ID, generator, component});
    return stored.empty() || stored.front().list().size() < 4 ? getheader(component)
                                                              : plainText(stored.front().at(3));
}

void FrameGeneratorScripts::UpdateMethod(const QString& generator, const QString& component) {
    requireScriptNames();
    if (component != SCRIPT_START && component != SCRIPT_END)
        requireScriptName(component, CONFIG_COMPONENT);
    updateLibraryMethod(generator, component);

    const QString method = methodName(component);
    const QString call =
        QStringLiteral("Configuration . ") + method + QStringLiteral(" ( ") +
        joinTexts(parameterNames(component),
                  [](const QString& n) {
                      // Arguments are passed by name, as in " tag_name = tag_name ", so the call
                      // still fits when the order of the definition changes.
                      return QLatin1Char(' ') + n + QStringLiteral(" = ") + n + QLatin1Char(' ');
                  }) +
        QStringLiteral(" )");
    QStringList lines = scriptText(generator, component).split(QLatin1Char('\n'));
    bool replaced = false;
    for (QString& line : lines) {
        // Only this spelling, with blanks around the dot, counts as the existing call; if no line
        // holds it, a new call is added at the end.
        if (holdsCall(line, QStringLiteral("Configuration . ") + method)) {
            line = call;
            replaced = true;
        }
    }
    // For a script that is still just the header, the split leaves an empty last line, so the call
    // lands below one blank line.
    if (!replaced)
        lines.push_back(call);
    Database::replace_root_matrix(
        {ID, generator, component},
        {Value::makeList({ID, generator, component, lines.join(QLatin1Char('\n'))})});
}

void FrameGeneratorScripts::UpdateAllMethods(const QString& generator) {
    Database::requireLevel(levels::UPDATE_METHODS);
    requireScriptNames();
    // The component names are checked as a whole list before the loop, so a bad one stops the
    // update before any library or genescript has changed.
    QStringList targets = names(CONFIG_COMPONENT);
    targets << SCRIPT_START << SCRIPT_END;
    for (const QString& c : targets)
        UpdateMethod(generator, c);
}

QStringList FrameGeneratorScripts::getOptionsList() {
    QStringList entries{QStringLiteral("LIST_MACHINES"),
                        QStringLiteral("MACHINE_NAME"),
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
    for (const QString& m : names(CONFIG_DATA))
        entries.push_back(QStringLiteral("data_") + m.toLower());
    entries << QString() << QStringLiteral("childs");
    for (const QString& c : names(CONFIG_COMPONENT))
        entries.push_back(QStringLiteral("childs[") + c + QLatin1Char(']'));
    entries.push_back(QString());
    for (const QString& s : names(CONFIG_GLOBAL))
        entries.push_back(QStringLiteral("setting_") + s.toLower());
    entries.push_back(QString());
    QStringList out;
    // Each entry is padded with a blank on both sides; the empty entries that part the groups
    // become two blanks.
    for (const QString& e : entries)
        out.push_back(QLatin1Char(' ') + e + QLatin1Char(' '));
    return out;
}

void FrameGeneratorScripts::saveScript(const QString& generator, const QString& component,
                                       const QString& text) {
    Database::requireLevel(levels::GENESCRIPT_SAVE);
    // Replaces the stored row with the text as given; the library file isn't touched until a
    // method update.
    Database::replace_root_matrix({ID, generator, component},
                                  {Value::makeList({ID, generator, component, text})});
}

}  // namespace core
