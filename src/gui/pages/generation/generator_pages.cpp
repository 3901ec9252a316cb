/*
 * Runs the machine and project generators from the window and edits which of the two types a
 * generator has. A page path picks the generator; a click then builds a request, runs it through
 * runInBackground and copies the shared log into the page before redrawing. GENERATE ALL may
 * spread its machines over worker processes, while a single machine is generated in this process.
 * The machine page keeps its choices in static fields, so they outlast the page object. The
 * configuration page works on the core class's MATRIX and stores it on SAVE.
 */
#include "gui/pages/generation/generator_pages.h"

#include "core/files/generator.h"
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/generation/machine_workers.h"
#include "core/log/frame_logs.h"
#include "core/model/database_config.h"
#include "core/model/user_change.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/state_fields.h"
#include "core/store/value_literal.h"
#include "gui/kit/background_run.h"

#include <QFileInfo>

namespace gui {

using core::FrameLogs;
using Engine = core::FrameGenerator;
using Types = core::FrameGeneratorProjectConfig;

namespace {

// A static inside the function exists from its first use, whatever the order in which other
// statics are built. It stays empty until setWorkerProgram is called.
QString& handedProgram() {
    static QString program;
    return program;
}

// The program the workers run: the one the window's program handed in, or
// $CORVANE_BATCH_PROGRAM (tests run the pages without that program).
QString workerProgram() {
    // A program handed in wins and is returned without a look at the file. The environment's path
    // must name an executable file; otherwise the result is empty, which generateAll takes as a
    // reason to run in this process.
    if (!handedProgram().isEmpty())
        return handedProgram();
    const QString given = qEnvironmentVariable("CORVANE_BATCH_PROGRAM");
    const QFileInfo info(given);
    return !given.isEmpty() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                    : QString();
}

QStringList machines() {
    return core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
}

// GENERATE ALL: the machines spread over worker processes of the batch
// program beside the window, each with its own interpreter, as
// `corvane-batch generate --jobs` runs them; the log, the store and the
// files come out as a run in this process leaves them. The workers get the
// store as the window holds it now, saved or not, encoded with the user's
// key through their input, and the access code that gave the window its
// level. Without a batch program, a key, more than one core (or
// $CORVANE_JOBS above 1) or more than one machine, the run stays here.
void generateAll(const Engine::Request& request) {
    // More workers than machines would have nothing to do: 8 jobs for 3 machines give 3. With one
    // machine the result is 1, so no program is looked up and the run stays here.
    const int jobs = std::min(core::windowJobs(), static_cast<int>(request.machines.size()));
    const QString program = jobs > 1 ? workerProgram() : QString();
    QString code = core::appliedAccessCode();
    // A code travels only if it still yields the level the window has now; one that gives another
    // level would make the workers run under different rights.
    if (core::Database::levelOfCode(code) != core::Database::PASSWORD_ENABLE)
        code.clear();
    // With no code to hand over, workers are used only at level 5.
    const bool levelReached = !code.isEmpty() || core::Database::PASSWORD_ENABLE == 5;
    QByteArray store;
    // From here on the store alone decides the route: it is filled only when a program was found,
    // the level condition holds and the encoding succeeded. Each other outcome leaves it empty and
    // leads to DoGeneration below.
    if (!program.isEmpty() && levelReached) {
        try {
            store = core::Generator::encodeValue(core::Database::list_of_tags);
        } catch (const std::exception&) {
            store.clear();  // no key: the store cannot travel encoded
        }
    }
    if (store.isEmpty()) {
        Engine::DoGeneration(request);
        return;
    }
    core::PythonHost::requireScriptsAllowed();
    core::JobsRequest jobsRequest;
    jobsRequest.kind = core::JobsRequest::Kind::Generate;
    jobsRequest.machines = request.machines;
    jobsRequest.generators = request.generators;
    jobsRequest.jobs = jobs;
    jobsRequest.accessCode = code;
    jobsRequest.keepStore = true;
    jobsRequest.store = store;
    core::WorkerLaunch launch;
    launch.program = program;
    // Left out when no workspace is set, since the option would otherwise be followed by an empty
    // argument.
    if (!core::Generator::WORKSPACE_DIR.isEmpty())
        launch.options << QStringLiteral("--workspace") << core::Generator::WORKSPACE_DIR;
    // An empty text means success. A failure text is turned into an exception so that it leaves
    // the background work as an error instead of being dropped.
    const QString failure = core::runOnWorkers(jobsRequest, launch);
    if (!failure.isEmpty())
        throw core::CommandError(failure);
}

}  // namespace

void FrameGenerator::setWorkerProgram(const QString& program) {
    handedProgram() = program;
}

// ---- GENERATE MACHINE FILES

QStringList FrameGenerator::LIST_OF_SYSTEMS;
CORVANE_STATE_FIELD(gui::FrameGenerator::LIST_OF_SYSTEMS, RunTravel::Stays);
QStringList FrameGenerator::LIST_OF_GENERATORS;
CORVANE_STATE_FIELD(gui::FrameGenerator::LIST_OF_GENERATORS, RunTravel::Stays);
QString FrameGenerator::GENERATOR_SELECTED = QStringLiteral("NONE");
CORVANE_STATE_FIELD(gui::FrameGenerator::GENERATOR_SELECTED, RunTravel::Stays);
QString FrameGenerator::SYSTEM_SELECTED = QStringLiteral("NONE");
CORVANE_STATE_FIELD(gui::FrameGenerator::SYSTEM_SELECTED, RunTravel::Stays);

FrameGenerator::FrameGenerator() : Frames(Engine::ID) {}

std::optional<QList<PagePath>> FrameGenerator::getHeaderPathConfig() {
    const QStringList generators = Types::generatorsOfType(Types::MACHINE);
    QList<PagePath> paths;
    // ALL comes first and is offered only if there is at least one machine generator, so it never
    // stands for an empty list when the paths are built.
    if (!generators.isEmpty())
        paths.push_back({Engine::ID, Engine::ALL});
    for (const QString& g : generators)
        paths.push_back({Engine::ID, g});
    return paths;
}

void FrameGenerator::UpdateSettings(const PagePath& project_path) {
    GENERATOR_SELECTED = project_path.value(1);
    // ALL is expanded when the page is opened. A generator that becomes a machine generator
    // afterwards joins the list at the next UpdateSettings.
    LIST_OF_GENERATORS = GENERATOR_SELECTED == Engine::ALL ? Types::generatorsOfType(Types::MACHINE)
                                                           : QStringList{GENERATOR_SELECTED};
    header_title = Engine::ID + QStringLiteral(" - ") + GENERATOR_SELECTED;
    header_button_title = QStringLiteral("CLEAR");
    body_list_buttons_01_title = QStringLiteral("MACHINE");
    body_list_buttons_01_rainbow = false;
    body_log_text_title = QStringLiteral("LOGS");
    body_log_text_lines = false;
    body_log_text_text.clear();
}

void FrameGenerator::UpdateMatrix() {
    body_list_buttons_01_list = QStringList{Engine::ALL} + machines();
}

void FrameGenerator::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    AddListOfButtons01();
    AddLogText();
}

void FrameGenerator::MethodListOfButtons01(const QString& item) {
    SYSTEM_SELECTED = item;
    // Here ALL is expanded at the click, so machines defined since the page was drawn are
    // included.
    LIST_OF_SYSTEMS = item == Engine::ALL ? machines() : QStringList{item};
    FrameLogs::ClearLog();
    const Engine::Request request{LIST_OF_SYSTEMS, LIST_OF_GENERATORS};
    // The button decides, not the number of machines: ALL in a project with one machine still goes
    // to generateAll, which then finds 1 job and runs it in this process.
    const bool all = item == Engine::ALL;
    // The work captures the request and the flag by value and so does not touch the page or its
    // static choices. The lines after this call read the log and count on the work being finished
    // when it returns.
    runInBackground(
        QStringLiteral("GENERATION"),
        [request, all] {
            if (all)
                generateAll(request);
            else
                Engine::DoGeneration(request);
        },
        RunEffect::Derive);
    // UpdateMatrix does not fetch the log on this page, so without this copy the redraw would show
    // the old text.
    body_log_text_text = FrameLogs::LOG_TEXT;
    UpdateFrame();
}

void FrameGenerator::MethodCommandButton() {
    // The redraw below uses the page's own copy of the text, so emptying that copy is enough to
    // clear the view.
    body_log_text_text.clear();
    FrameLogs::DisplayLog(QString());
    UpdateFrame();
}

// ---- GENERATE PROJECT FILES

FrameGeneratorProject::FrameGeneratorProject()
    : Frames(core::records::PAGE_GENERATE_PROJECT_FILES) {}

std::optional<QList<PagePath>> FrameGeneratorProject::getHeaderPathConfig() {
    QList<PagePath> paths;
    // There is no ALL entry here: a project run takes exactly one generator.
    for (const QString& g : Types::generatorsOfType(Types::PROJECT))
        paths.push_back({id, g});
    return paths;
}

void FrameGeneratorProject::UpdateSettings(const PagePath& project_path) {
    GENERATOR_SELECTED = project_path.value(1);
    header_toggle_title = QStringLiteral("GENERATE");
    header_title = id + QStringLiteral(" - ") + GENERATOR_SELECTED;
    body_log_text_title = QStringLiteral("LOGS");
    body_log_text_lines = false;
    body_log_text_text.clear();
}

void FrameGeneratorProject::UpdateFrame() {
    AddHeaderFrame();
    AddHeaderCmdToggle(20);
    AddHeaderLabel();
    AddBodyFrame();
    AddLogText();
}

void FrameGeneratorProject::MethodCommandToggle() {
    // A local copy lets the work run without capturing the page object.
    const QString generator = GENERATOR_SELECTED;
    runInBackground(
        QStringLiteral("PROJECT GENERATION"),
        [generator] { Engine::runProjectGeneration(generator); }, RunEffect::Derive);
    body_log_text_text = FrameLogs::LOG_TEXT;
    UpdateFrame();
}

// ---- CONFIG GENERATORS

FrameGeneratorProjectConfig::FrameGeneratorProjectConfig() : Frames(Types::ID) {}

std::optional<QList<PagePath>> FrameGeneratorProjectConfig::getHeaderPathConfig() {
    return QList<PagePath>{{Types::ID, Types::MODIFY}};
}

void FrameGeneratorProjectConfig::UpdateSettings(const PagePath&) {
    // Comes before the first UpdateMatrix, which copies MATRIX as it stands.
    Types::UpdateDefaults();
    header_title = Types::ID;
    header_button_title = QStringLiteral("SAVE");
    body_table_title = Types::ID;
    body_table_header_list = {QStringLiteral("CONFIG"), QStringLiteral("GENERATOR"),
                              QStringLiteral("TYPE")};
    // The column is hidden, not removed: the rows still carry its cell, and the other two headings
    // rely on that position.
    body_table_rows_to_hide = {QStringLiteral("CONFIG")};
}

void FrameGeneratorProjectConfig::UpdateMatrix() {
    body_table_matrix.clear();
    for (const core::Value& r : Types::MATRIX) {
        QStringList row;
        for (const core::Value& v : r.list())
            row.push_back(core::plainText(v));
        body_table_matrix.push_back(row);
    }
}

void FrameGeneratorProjectConfig::UpdateFrame() {
    UpdateMatrix();
    AddHeaderFrame();
    AddHeaderLabel();
    AddHeaderCmdButton();
    AddBodyFrame();
    AddTable();
}

void FrameGeneratorProjectConfig::MethodTableDoubleClick(int row) {
    // The table row serves directly as the MATRIX row. This holds because UpdateMatrix copies the
    // rows one for one in order; filtering or sorting the table would need a mapping. The redraw
    // shows the toggled type, while storeTypes waits for SAVE.
    Types::toggleType(row);
    UpdateFrame();
}

void FrameGeneratorProjectConfig::MethodCommandButton() {
    Types::storeTypes();
    FrameLogs::DisplayLog(QStringLiteral("Edits Generators configuration saved"));
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
}

}  // namespace gui
