/*
 * Assembles Python scripts from stored project rows and library files, runs them and logs how they
 * ended. A machine run goes from DoGeneration through generateMachine to RunGenerationScript,
 * which maps the machine, reads its rows, joins header, atto sections and closing line, and hands
 * the text to PythonHost. A project run puts the sections of the defined machines into one script
 * and runs that once. Both share libraryText and attoSections. An error inside a script comes back
 * as an escape and is logged on the spot, while an exception during assembly ends the whole run.
 */
#include "core/generation/generator_engine.h"
#include "core/store/levels.h"
#include "core/store/state_fields.h"

#include "core/files/generator.h"
#include "core/generation/generation_blocks.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/model/database_config.h"
#include "core/scripting/python_host.h"
#include "core/scripting/run_text.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QDateTime>
#include <QHash>

namespace core {

using namespace records;

thread_local SharedText FrameGenerator::EXEC_SCRIPT;
CORVANE_STATE_FIELD(FrameGenerator::EXEC_SCRIPT, RunTravel::Copied);
thread_local SharedText FrameGenerator::GENERATOR_PROJECT_EXEC;
CORVANE_STATE_FIELD(FrameGenerator::GENERATOR_PROJECT_EXEC, RunTravel::Copied);
thread_local QHash<QString, QString> FrameGenerator::LIBRARIES_WRITTEN_AHEAD;
CORVANE_STATE_FIELD(FrameGenerator::LIBRARIES_WRITTEN_AHEAD, RunTravel::Stays);

namespace {

// A full mapping of one machine, as every generation starts with.
void mapMachine(const QString& machine) {
    FrameAutomapping::DoAutomapping(
        {{machine}, FrameAutomapping::LIST_OF_MAPPING_AVAILABLES, FrameAutomapping::LOGS_ENABLE});
}

QString libraryKey(const QString& generator, const QString& library) {
    return generator + QLatin1Char('/') + library;
}

// Tries its sources in order and returns the first that answers: the text noted ahead, the file in
// the inputs folder, the stored LIBRARY row, and last the missing-library note. On the way it
// keeps file and row in step, so a call can write either of them.
QString libraryText(const QString& generator, const QString& library) {
    // Only the lowest levels may run an API library of their own.
    const int bound = library == LIBRARY_API ? levels::LIBRARY_API_FROM_WORKSPACE
                                             : levels::GENERATE_MACHINE_FILES;
    const QStringList folder{Database::FOLDER_INPUTS, generator};
    const QString file = Generator::getPathString(folder) + library + QStringLiteral(".py");
    const List root{LIBRARY, generator, library};
    if (Database::PASSWORD_ENABLE <= bound) {
        // A file written ahead for the run's first machine was missing for it.
        const auto ahead =
            FrameGenerator::LIBRARIES_WRITTEN_AHEAD.constFind(libraryKey(generator, library));
        if (ahead != FrameGenerator::LIBRARIES_WRITTEN_AHEAD.constEnd())
            return ahead.value();
        const auto [found, text] = Generator::getTextFromFile(file);
        if (found) {
            // The file wins over the store: its text replaces the stored row on each read, so that
            // row is current when the file is later deleted or the access level no longer lets the
            // file be read.
            Database::replace_root_matrix(root,
                                          {Value::makeList({LIBRARY, generator, library, text})});
            return text;
        }
        const List stored = Database::get_root_matrix(root);
        if (!stored.empty()) {
            // A deleted file comes back from the project.
            const QString text = plainText(stored.front().at(3));
            Generator::generateFile(folder, library, QStringLiteral(".py"), text);
            return text;
        }
        // The new file gets the banner, but this script gets the missing-library note. A later
        // call that reads the file finds the banner and stores it as the library's text.
        Generator::generateFile(folder, library, QStringLiteral(".py"),
                                generation::libraryBanner(generator, library));
        return generation::missingLibrary(library);
    }
    // Above the bound the file is neither read nor written, and the text comes from the store
    // alone.
    const List stored = Database::get_root_matrix(root);
    return stored.empty() ? generation::missingLibrary(library) : plainText(stored.front().at(3));
}

// The atto sections of a machine: each atto whose component has a
// genescript, in the order of the nested scans over attos, data rows,
// genescripts and children rows, found through indexes. Each atto block,
// its lowercase names and each wrapped genescript is a piece of its own; a
// section starts at the wrapper's check point.
RunText attoSections(const QString& machine, const List& attos, const List& genescripts,
                     const List& dataRows, const List& childRows) {
    // Groups rows by the text of one field, keeping their order within each group. The index holds
    // pointers into the caller's lists, so those lists must outlive it; only text leaves
    // attoSections, so no pointer escapes. Rows that are too short or have no text in the field
    // are left out.
    auto byField = [](const List& rows, std::size_t field) {
        QHash<QString, QList<const Value*>> index;
        for (const Value& row : rows) {
            const List& f = row.list();
            if (f.size() > field && f[field].isText())
                index[f[field].text()].push_back(&row);
        }
        return index;
    };
    // Data and children rows are matched to an atto by tag, in field 3 on both sides; genescripts
    // are matched by component, in field 2.
    const auto dataByTag = byField(dataRows, 3);
    const auto childrenByTag = byField(childRows, 3);
    const auto scriptsByComponent = byField(genescripts, 2);

    // The lines that give an atto's values their lowercase names are the
    // same for every atto, so they are a piece of their own, compiled once.
    const QString lowercase = generation::lowercaseNames().mid(1) + QLatin1Char('\n');
    // Each genescript's wrapper, made once: only its check-point line is the atto's.
    QHash<const Value*, QString> wrappers;
    RunText out;
    for (const Value& atto : attos) {
        const QString tag = plainText(atto.at(3));
        const auto data = dataByTag.constFind(tag);
        const auto scripts = scriptsByComponent.constFind(plainText(atto.at(2)));
        const auto children = childrenByTag.constFind(tag);
        // All three groups must have rows, otherwise the atto adds nothing. When they do, each
        // combination gets a section: 1 data row, 2 genescripts and 3 children rows give 1 x 2 x 3
        // = 6 sections.
        if (data == dataByTag.constEnd() || scripts == scriptsByComponent.constEnd() ||
            children == childrenByTag.constEnd()) {
            continue;
        }
        const FilledText checkPoint =
            checkPointLine(QStringLiteral(" Generating MACHINE: %1 TAG: %2  ").arg(machine, tag));
        for (const Value* dataRow : *data) {
            for (const Value* script : *scripts) {
                // A null string marks a wrapper not made yet. The reference stays good through the
                // loop below because nothing is inserted into the hash until the next genescript
                // is looked up.
                QString& wrapped = wrappers[script];
                if (wrapped.isNull())
                    wrapped = FrameLogs::getTryText(plainText(script->at(3))).mid(1);
                for (const Value* childRow : *children) {
                    out.appendFilled(generation::attoBlock(machine, atto, *dataRow, *childRow));
                    // The line break goes in before the cut, so it belongs to the atto's own piece
                    // and the lowercase piece stays the same text for every atto.
                    out += QStringLiteral("\n");
                    out.cut();
                    out.appendShared(lowercase);
                    out += QStringLiteral("\n");
                    out.startSection();
                    // The check point carries the machine and tag, so it is added apart from the
                    // wrapper, which several attos of one component share.
                    out.appendFilled(checkPoint);
                    out.appendWrapped(wrapped);
                }
            }
        }
    }
    return out;
}

// The wrapped INITIALIZE or FINALIZE genescript; nothing when there is none.
void appendStartOrEndScript(RunText& out, const List& genescripts, const QString& which,
                            const QString& machine) {
    // Only the first row with this name is used, and the size is tested before fields 2 and 3 are
    // read. The project script differs here: it joins the texts of all matching rows.
    for (const Value& row : genescripts) {
        if (row.list().size() > 3 && row.at(2) == Value(which)) {
            out.appendWrapped(FrameLogs::getTryText(
                plainText(row.at(3)),
                QStringLiteral(" Generating MACHINE: %1 SCRIPT: %2  ").arg(machine, which)));
            return;
        }
    }
}

void writeDebugFile(const QString& generator, const SharedText& script) {
    // The copy is written at level 0 only; at other levels the script leaves no debug file.
    if (Database::PASSWORD_ENABLE != 0)
        return;
    try {
        Generator::generateFile({Database::FOLDER_DEBUG, Database::PROJECT_FILE_NAME, generator},
                                QStringLiteral("DEBUG_") + generator, QStringLiteral(".py"),
                                FrameLogs::withDummyHeader(script), FileAccess::OwnerOnly);
    } catch (const CommandError&) {
        // The check point is set before the error is passed on, so that it names the debug copy
        // and not an earlier step when the caller logs the failure.
        FrameLogs::CHECK_POINT = FrameLogs::DEBUG_COPY_STEP;
        throw;
    }
}

// The status line after a generation that an error ended: the fixed
// message, and below it what failed when the command knows (a file not
// written names the file and why).
void failedMessage(const std::exception& e) {
    // An empty text means the failure has nothing to add, and the fixed message then stands alone
    // without a second line.
    const QString said = FrameAutomapping::failureMessage(e);
    FrameLogs::DisplayLog(QStringLiteral("Error at generating FILES") +
                          (said.isEmpty() ? QString() : QLatin1Char('\n') + said));
}

// "FILES GENERATED - DATASHEET FOR LINE1", "... - 2 GENERATORS FOR 3
// MACHINES", or the error rows to read.
QString generationSummary(const FrameGenerator::Request& request) {
    // The order of the tests matters: error rows anywhere in the log text come before the other
    // outcomes, even when no generator was requested.
    if (FrameLogs::LOG_TEXT.contains(QLatin1String("<---ERROR--->")))
        return QStringLiteral("ERRORS WHILE GENERATING - SEE THE LOGS");
    if (request.generators.isEmpty())
        return QStringLiteral("NO MACHINE GENERATOR TO RUN");
    // A single name is shown itself and other counts as a number with the plural word, so two
    // generators for the one machine LINE1 give "FILES GENERATED - 2 GENERATORS FOR LINE1".
    auto named = [](const QStringList& names, const char* plural) {
        return names.size() == 1
                   ? names.front()
                   : QStringLiteral("%1 %2").arg(names.size()).arg(QLatin1String(plural));
    };
    return QStringLiteral("FILES GENERATED - %1 FOR %2")
        .arg(named(request.generators, "GENERATORS"), named(request.machines, "MACHINES"));
}

}  // namespace

QString FrameGenerator::get_date() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
}

QString FrameGenerator::getHeaderProjectData(const QString& machine) {
    return generation::projectDataBlock(machine);
}
QString FrameGenerator::getHeaderConstants() {
    return generation::constantsBlock();
}
QString FrameGenerator::getHeaderDummiesDefaults() {
    return generation::defaultsBlock();
}
QString FrameGenerator::getHeaderGlobals(const QString& machine) {
    return generation::settingsBlock(machine);
}
QString FrameGenerator::getAttoHeaderLowercase() {
    return generation::lowercaseNames();
}

// The blocks follow the order of LIBRARY_TYPES. Each starts on a new line and ends with one, so a
// library file without a final line break can't run into the next block.
QString FrameGenerator::getHeaderLibraries(const QString& generator) {
    QString out;
    for (const QString& library : LIBRARY_TYPES) {
        out += QLatin1Char('\n') + libraryText(generator, library) + QStringLiteral(" \n");
    }
    return out;
}

// Python runs the text from the top, so this order decides what each block can already use.
// generateProject builds the same header without the settings block, which it adds for each
// machine instead; a new block usually has to go into both.
QString FrameGenerator::getGenescriptHeader(const QString& machine, const QString& generator) {
    return getHeaderProjectData(machine) + getHeaderConstants() + getHeaderLibraries(generator) +
           getHeaderDummiesDefaults() + getHeaderGlobals(machine);
}

void FrameGenerator::RunGenerationScript(const QString& machine, const QString& generator) {
    // Mapping comes before the reads below, so the script is built from the rows as the mapping
    // left them.
    mapMachine(machine);
    const List attos = Database::get_root_matrix({MACHINES, machine});
    const List genescripts = Database::get_root_matrix({GENESCRIPTS, generator});
    const List dataRows = Database::get_root_matrix({VIEWER_DATA, machine});
    const List childRows = Database::get_root_matrix({VIEWER_CHILDS, machine});

    RunText script(getGenescriptHeader(machine, generator));
    const QString& project = Database::PROJECT_FILE_NAME;
    script += generation::folderLines(
        Generator::getPathString({}),
        Generator::getPathString({Database::FOLDER_INPUTS, generator}),
        Generator::getPathString({Database::FOLDER_OUTPUTS, project,
                                  Database::FOLDER_OUTPUTS_MACHINE, machine, generator}));
    script += QStringLiteral("\n\n\n");
    // INITIALIZE goes before the atto sections and FINALIZE after them; either may be absent,
    // which adds nothing.
    appendStartOrEndScript(script, genescripts, SCRIPT_START, machine);
    script += attoSections(machine, attos, genescripts, dataRows, childRows);
    appendStartOrEndScript(script, genescripts, SCRIPT_END, machine);
    script += generation::closingLine();
    // Kept before the debug copy and the run, so the script can still be looked at when either of
    // them fails.
    EXEC_SCRIPT = script.text;

    writeDebugFile(generator, script.text);
    const ScriptEscape escape = PythonHost::run(script);
    // An escaped script error is only logged here. The method then returns normally, and
    // DoGeneration goes on with the next generator or machine.
    if (!escape.escaped) {
        FrameLogs::CHECK_POINT = QStringLiteral("FILES %1 GENERATED FOR MACHINE: %2 ( TIME - %3)")
                                     .arg(generator, machine, get_date());
        FrameLogs::AddLogSTATUS();
    } else {
        FrameLogs::CHECK_POINT = QStringLiteral("ERROR FOUND GENERATING %1 FILES FOR MACHINE: %2")
                                     .arg(generator, machine);
        FrameLogs::AddLogError(escape.errorRepr, escape.typeRepr);
    }
}

void FrameGenerator::DoGeneration(const Request& request) {
    // Both checks stand outside the try block, so a refusal reaches the caller as an exception and
    // writes no log rows from here.
    PythonHost::requireScriptsAllowed();
    requireScriptNames();
    FrameAutomapping::LOGS_ENABLE = false;
    try {
        openingRows();
        RunProgress::MachineLoop progress(static_cast<int>(request.machines.size()));
        for (const QString& machine : request.machines) {
            // A cancelled run returns without the closing messages, so no summary claims that the
            // files were generated. Progress counts machines, not generators: a machine is done
            // once all its generators have run.
            if (!generateMachine(machine, request.generators))
                return;
            progress.machineDone();
        }
        closingMessages(request);
    } catch (const std::exception& e) {
        // An exception ends the run for the remaining machines too, unlike an error inside a
        // script.
        generationFailed(e);
    }
}

void FrameGenerator::openingRows() {
    FrameLogs::AddHashTagRow();
    FrameLogs::CHECK_POINT = QStringLiteral("START GENERATING FILES");
    FrameLogs::AddLogSTATUS();
    FrameLogs::AddHashTagRow();
    FrameLogs::CHECK_POINT = QStringLiteral("TIME - ") + get_date();
    FrameLogs::AddLogSTATUS();
    FrameLogs::AddHashTagRow();
}

bool FrameGenerator::generateMachine(const QString& machine, const QStringList& generators) {
    // A cancel ends the run before the next machine or generator starts.
    for (const QString& generator : generators) {
        // The test sits between scripts, so a cancel that arrives during the last generator still
        // returns true for this machine.
        if (PythonHost::cancelRequested())
            return false;
        RunGenerationScript(machine, generator);
    }
    return true;
}

void FrameGenerator::closingMessages(const Request& request) {
    FrameLogs::DisplayLog(QString());
    // The line then tells how the run ended, as after a project
    // generation: nothing failed, or the log has error rows to read.
    FrameLogs::DisplayLog(generationSummary(request));
}

void FrameGenerator::generationFailed(const std::exception& e) {
    FrameAutomapping::logFailure(e);
    failedMessage(e);
}

// Follows the same level bounds and fallbacks as libraryText, and the two must change together.
// The files are written here, but the texts only take effect once the caller puts the returned
// table into LIBRARIES_WRITTEN_AHEAD.
QHash<QString, QString> FrameGenerator::writeMissingLibraries(const QStringList& generators) {
    QHash<QString, QString> written;
    for (const QString& generator : generators) {
        for (const QString& library : LIBRARY_TYPES) {
            const int bound = library == LIBRARY_API ? levels::LIBRARY_API_FROM_WORKSPACE
                                                     : levels::GENERATE_MACHINE_FILES;
            if (Database::PASSWORD_ENABLE > bound)
                continue;
            const QStringList folder{Database::FOLDER_INPUTS, generator};
            const QString file = Generator::getPathString(folder) + library + QStringLiteral(".py");
            // A file that exists needs no entry, since libraryText will read it in its turn.
            if (Generator::getTextFromFile(file).first)
                continue;
            // As libraryText does when it finds no file.
            const List stored = Database::get_root_matrix({LIBRARY, generator, library});
            if (stored.empty()) {
                Generator::generateFile(folder, library, QStringLiteral(".py"),
                                        generation::libraryBanner(generator, library));
                // The table gets the note and not the banner just written. Without this entry, a
                // generation that found the new file would take the banner text, and its script
                // would differ from one built while the file was missing.
                written.insert(libraryKey(generator, library), generation::missingLibrary(library));
            } else {
                const QString text = plainText(stored.front().at(3));
                Generator::generateFile(folder, library, QStringLiteral(".py"), text);
                written.insert(libraryKey(generator, library), text);
            }
        }
    }
    return written;
}

// Builds one script for the whole project: a common header, then for each machine its settings,
// project data, INITIALIZE, atto sections and FINALIZE, then the closing line. It lets exceptions
// through, and runProjectGeneration logs them.
void FrameGenerator::generateProject(const QString& generator) {
    FrameLogs::AddHashTagRow();
    FrameLogs::CHECK_POINT = QStringLiteral("START GENERATING FILES");
    FrameLogs::AddLogSTATUS();
    FrameLogs::AddHashTagRow();

    const QString project = Database::PROJECT_FILE_NAME;
    const QStringList machines = FrameDatabaseConfig::definitionNames(CONFIG_SYSTEM);
    const List genescripts = Database::get_root_matrix({GENESCRIPTS, generator});
    // Joins every matching row in stored order, as plain text without the getTryText wrapper that
    // machine scripts put around these genescripts.
    auto unwrapped = [&genescripts](const QString& which) {
        QString text;
        for (const Value& row : genescripts) {
            if (row.list().size() > 3 && row.at(2) == Value(which))
                text += plainText(row.at(3));
        }
        return text;
    };

    // The project name stands in for a machine name in this first project data block; the loop
    // below adds the block again for each machine.
    RunText script(getHeaderProjectData(project) + getHeaderConstants() +
                   getHeaderLibraries(generator) + getHeaderDummiesDefaults());
    script += generation::folderLines(
        Generator::getPathString({}),
        Generator::getPathString({Database::FOLDER_INPUTS, generator}),
        Generator::getPathString(
            {Database::FOLDER_OUTPUTS, project, Database::FOLDER_OUTPUTS_PROJECT, generator}));
    script += QStringLiteral("\n\n\n");
    // Machines are counted while they are mapped; the project script that
    // runs afterwards is one of its own.
    {
        RunProgress::MachineLoop progress(static_cast<int>(machines.size()));
        for (const QString& machine : machines) {
            // Leaving here drops the half-built script and keeps GENERATOR_PROJECT_EXEC as the
            // last complete one.
            if (PythonHost::cancelRequested())
                return;  // nothing is run once the run is cancelled
            mapMachine(machine);
            script += QStringLiteral("\n");
            // Each machine's part starts a new piece, after the line break that ends the one
            // before.
            script.cut();
            script += QStringLiteral("#MACHINE_SCRIPTS - ") + doubleQuotedBody(machine) +
                      QStringLiteral(" ");
            script += getHeaderGlobals(machine);
            script += getHeaderProjectData(machine);
            script += unwrapped(SCRIPT_START);
            // The three row lists passed here are temporaries that live until the call is over,
            // which is long enough for the pointers attoSections keeps into them.
            script += attoSections(machine, Database::get_root_matrix({MACHINES, machine}),
                                   genescripts, Database::get_root_matrix({VIEWER_DATA, machine}),
                                   Database::get_root_matrix({VIEWER_CHILDS, machine}));
            script += unwrapped(SCRIPT_END);
            progress.machineDone();
        }
    }
    script += generation::closingLine();
    GENERATOR_PROJECT_EXEC = script.text;

    writeDebugFile(generator, script.text);
    const ScriptEscape escape = PythonHost::run(script);
    // As for machines, a script error comes back as a value and is logged here; the catch in
    // runProjectGeneration sees only failures to assemble or start the script.
    if (!escape.escaped) {
        FrameLogs::AddLogStatusText(
            QStringLiteral("FILES %1 GENERATED FOR PROJECT: %2").arg(generator, project));
        FrameLogs::DisplayLog(QStringLiteral("Project %1 file Generated").arg(generator));
    } else {
        FrameLogs::AddLogStatusText(
            QStringLiteral("ERROR FOUND GENERATING %1 FILES FOR PROJECT: %2 ( TIME - %3) ")
                .arg(generator, project, get_date()));
        FrameLogs::AddLogError(escape.errorRepr, escape.typeRepr);
    }
}

void FrameGenerator::runProjectGeneration(const QString& generator) {
    PythonHost::requireScriptsAllowed();
    requireScriptNames();
    FrameAutomapping::LOGS_ENABLE = false;
    // The log is cleared after the checks above, so a refused start leaves the earlier log in
    // place. DoGeneration doesn't clear it.
    FrameLogs::ClearLog();
    try {
        generateProject(generator);
    } catch (const std::exception& e) {
        FrameAutomapping::logFailure(e);
        failedMessage(e);
    }
}

}  // namespace core
