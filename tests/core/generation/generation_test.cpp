/*
 * Runs the generation of Python scripts from store rows and library files and checks what the
 * scripts write and log. The fixture fills a small store and gives generator G three libraries;
 * its Script class collects rows in memory and writes them to out.txt in generateAll, so that file
 * shows which parts ran and in which order. A test changes rows, libraries or the access level,
 * starts a machine or project run, then reads out.txt and the log. The log, the store and the
 * access level are static state, so tests clear or set them before the step they check. Further
 * tests cover the upkeep of library methods and the types of generators.
 */
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/generation/genescripts.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QProcess>

using core::Database;
using core::FrameGenerator;
using core::FrameLogs;
using core::Value;

namespace {

// Adds one row. Its leading fields are the path it is found by: add({"ADD", "MACHINE", "M1"}) is
// one of the rows under {"ADD", "MACHINE"}, which replace_root_matrix can later swap as a whole.
void add(std::initializer_list<Value> fields) {
    Database::add_tag_to_Database(Value::makeList(fields));
}

// Library code that records what the genescripts pass and writes it out in
// generateAll, so a test sees what ran and in which order.
const char* kApi =
    "import os\n"
    "class Script():\n"
    "    FOLDER_PATH = ''\n"
    "    FOLDER_PATH_INPUTS = ''\n"
    "    FOLDER_PATH_OUTPUTS = ''\n"
    "    ROWS = []\n"
    "    @staticmethod\n"
    "    def generateAll():\n"
    "        with open(os.path.join(Script.FOLDER_PATH_OUTPUTS, 'out.txt'), 'w') as f:\n"
    "            f.write('\\n'.join(Script.ROWS))";
const char* kConfiguration =
    "class Configuration():\n"
    "    @staticmethod\n"
    "    def addPump( machine_name = \"NA\" ):\n"
    "        pass";

// Two machines and two generators, made unequal on purpose. M1 has a voltage and M2 has none, so a
// missing setting shows up as NA. G has libraries and genescripts and H has neither, so H goes
// through the fallbacks.
class Generation : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The name is part of the output and debug paths the tests read, such as GENERATED
        // FILES/P.
        Database::PROJECT_FILE_NAME = "P";
        // Level 1 runs the API library from its file.
        Database::PASSWORD_ENABLE = 1;
        for (const char* m : {"M1", "M2"})
            add({"ADD", "MACHINE", m});
        for (const char* c : {"PUMP", "VALVE"})
            add({"ADD", "COMPONENT", c});
        add({"ADD", "DATA", "SPEED"});
        add({"ADD", "SETTINGS", "VOLTAGE"});
        for (const char* g : {"G", "H"})
            add({"ADD", "GENERATOR", g});
        add({"MACHINE SETTINGS", "M1", "VOLTAGE", "400"});
        // The name carries the values the scripts see: in A_02_PMP_01 the area is A and the unit
        // number is 2. The valve has no genescript in G, so it must leave no row in out.txt.
        add({"MACHINES", "M1", "PUMP", "A_01_PMP_01", Value::makeDict()});
        add({"MACHINES", "M1", "VALVE", "A_01_VLV_01", Value::makeDict()});
        add({"MACHINES", "M1", "PUMP", "A_02_PMP_01", Value::makeDict()});
        add({"MACHINES", "M2", "PUMP", "B_01_PMP_01", Value::makeDict()});
        // An expression, worked out for each pump from its own unit number: A_01_PMP_01 gives 100
        // and A_02_PMP_01 gives 200.
        add({"DEFAULT DATA", "PUMP", "TABLE",
             Value::makeDict({{"SPEED", "tag_unit_number * 100"}})});
        // Joins the values with + and no conversion, which works only if data_speed and
        // setting_voltage arrive as text. tag_unit_number, in contrast, is a number in the
        // expressions of this file.
        add({"GENESCRIPTS", "G", "PUMP",
             "Script.ROWS.append(machine_name + ' ' + tag_name + ' ' + data_speed + ' ' + "
             "setting_voltage)"});
        add({"GENESCRIPTS", "G", "INITIALIZE", "Script.ROWS.append('start ' + MACHINE_NAME)"});
        add({"GENESCRIPTS", "G", "FINALIZE", "Script.ROWS.append('end')"});
        library("G", "LIBRARY_API", kApi);
        library("G", "LIBRARY_CONFIGURATION", kConfiguration);
        library("G", "LIBRARY_GENERATOR", "GENERATOR_LOADED = True");
        // Drops what filling the store may have logged, so the checks on the log concern the
        // test's own run.
        FrameLogs::ClearLog();
    }

    void library(const QString& generator, const QString& name, const QString& text) {
        writeAll(path("CORVANE/LIBRARIES/" + generator + "/" + name + ".py"), text.toUtf8());
    }
    // A run that wrote nothing gives an empty string here, and some tests use that as their proof
    // that generateAll did not write.
    QString machineOutput(const QString& machine, const QString& generator) {
        return QString::fromUtf8(readAll(path("CORVANE/GENERATED FILES/P/GENERATED FILES MACHINE/" +
                                              machine + "/" + generator + "/out.txt")));
    }
    static std::string log() { return FrameLogs::LOG_TEXT.toStdString(); }
    // The script with the temporary workspace shown as {ROOT}.
    QString portable(QString script) const {
        // The scripts contain absolute paths and the temporary folder differs from run to run, so
        // the golden texts could not be compared without this.
        return script.replace(QDir(dir_.path()).absolutePath() + "/CORVANE/", "{ROOT}/");
    }
    // With the environment variable set, the golden file is first rewritten from the script and
    // then read back, so such a run records the new text and does not test it. The file is closed
    // in between because the same QFile is opened again for reading.
    void checkGolden(const QString& script, const char* file) {
        QFile golden(QStringLiteral(CORVANE_TEST_DATA "/") + file);
        if (qEnvironmentVariableIsSet("CORVANE_WRITE_GOLDEN")) {
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
            golden.write(portable(script).toUtf8());
            golden.close();
        }
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        EXPECT_EQ(portable(script).toStdString(), golden.readAll().toStdString());
    }
};

}  // namespace

TEST_F(Generation, MachineScriptRunsEveryPartInOrder) {
    Database::PASSWORD_ENABLE = 0;
    FrameGenerator::DoGeneration({{"M1"}, {"G"}});
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
    // Shows the order of the run: INITIALIZE, the pumps in row order, FINALIZE, then generateAll,
    // which writes the rows collected so far. 100 and 200 are the unit numbers 1 and 2 times 100,
    // and 400 is M1's voltage.
    EXPECT_EQ(machineOutput("M1", "G"),
              "start M1\nM1 A_01_PMP_01 100 400\nM1 A_02_PMP_01 200 400\nend");
    EXPECT_NE(log().find("<---STATUS--->FILES G GENERATED FOR MACHINE: M1 ( TIME - "),
              std::string::npos);
    checkGolden(FrameGenerator::EXEC_SCRIPT.toString(), "generation_machine.py");

    // The debug file runs on its own.
    const QString debug = path("CORVANE/DEBUG/P/G/DEBUG_G.py");
    // The debug file is the executed script behind a header, which is why it can be started by
    // itself below.
    EXPECT_EQ(readAll(debug), FrameLogs::withDummyHeader(FrameGenerator::EXEC_SCRIPT).toUtf8());
    // Removed so that the same text found again can only have come from the separate Python
    // process.
    QFile::remove(path("CORVANE/GENERATED FILES/P/GENERATED FILES MACHINE/M1/G/out.txt"));
    QProcess python;
    python.start(QStringLiteral(CORVANE_PYTHON3), {debug});
    // Returns false if the process could not start or is still running after 60 seconds. The exit
    // code is read only once it has ended.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(machineOutput("M1", "G"),
              "start M1\nM1 A_01_PMP_01 100 400\nM1 A_02_PMP_01 200 400\nend");
}

// The machines form the outer loop and the generators the inner one: M1 with G, M1 with H, M2 with
// G, M2 with H. A failure in one pair must not keep the others from running.
TEST_F(Generation, AllMachinesWithAllGeneratorsMachinesOutside) {
    FrameGenerator::DoGeneration({{"M1", "M2"}, {"G", "H"}});
    QStringList done;
    for (const QString& line : FrameLogs::LOG_TEXT.split('\n')) {
        if (line.contains("GENERATED FOR MACHINE") || line.contains("ERROR FOUND GENERATING")) {
            // Cuts the line before " ( ", where the elapsed time begins, since that differs from
            // run to run. A line without that part is kept whole.
            done.push_back(line.section(" ( ", 0, 0));
        }
    }
    const QStringList expected{
        "<---STATUS--->FILES G GENERATED FOR MACHINE: M1",
        "<---STATUS--->FILES H GENERATED FOR MACHINE: M1",
        "<---STATUS--->FILES G GENERATED FOR MACHINE: M2",
        // The first run left H a library file holding only its banner,
        // which defines no Script.
        "<---ERROR--->Error Point at ERROR FOUND GENERATING H FILES FOR MACHINE: M2"};
    EXPECT_EQ(done.join("|").toStdString(), expected.join("|").toStdString()) << log();
    // H has neither genescripts nor libraries: its fallbacks run and say so.
    EXPECT_NE(log().find("<---STATUS--->No Library - LIBRARY_API \n"), std::string::npos) << log();
    // Nobody put this file there: the run for H wrote it while falling back.
    EXPECT_TRUE(QFile::exists(path("CORVANE/LIBRARIES/H/LIBRARY_API.py")));
    // The output starts at M2 although M1 ran before it with the same generator, so the rows of
    // one run do not leak into the next. NA stands where M1 would have 400.
    EXPECT_EQ(machineOutput("M2", "G"), "start M2\nM2 B_01_PMP_01 100 NA\nend");
}

// A failure inside a tag's section is caught there, logged with the machine and tag, and the
// script goes on. A_01_PMP_01 has unit number 1 and trips the assert, A_02_PMP_01 has 2 and still
// adds its row.
TEST_F(Generation, AGenescriptFailingForOneAttoStopsOnlyThatSection) {
    Database::replace_root_matrix(
        {"GENESCRIPTS", "G", "PUMP"},
        {Value::makeList(
            {"GENESCRIPTS", "G", "PUMP",
             "assert tag_unit_number != 1, 'unit one'\nScript.ROWS.append(tag_name)"})});
    FrameGenerator::DoGeneration({{"M1"}, {"G"}});
    EXPECT_EQ(machineOutput("M1", "G"), "start M1\nA_02_PMP_01\nend");
    EXPECT_NE(
        log().find("<---ERROR--->Error Point at  Generating MACHINE: M1 TAG: A_01_PMP_01  \n"),
        std::string::npos)
        << log();
    EXPECT_EQ(log().find("TAG: A_02_PMP_01"), std::string::npos);
    // The run as a whole still counts as generated, because the error stayed inside one section.
    EXPECT_NE(log().find("FILES G GENERATED FOR MACHINE: M1"), std::string::npos);

    // An unwrapped failure (in a library) ends that run only.
    library("G", "LIBRARY_GENERATOR", "raise RuntimeError('library broken')");
    // Cleared because the first half logged both an error and a success, either of which could be
    // mistaken for the outcome of this run.
    FrameLogs::ClearLog();
    FrameGenerator::DoGeneration({{"M1"}, {"G"}});
    EXPECT_NE(
        log().find("<---ERROR--->Error Point at ERROR FOUND GENERATING G FILES FOR MACHINE: M1\n"
                   "<---ERROR--->Error: error=RuntimeError('library broken'), type(error)=<class "
                   "'RuntimeError'>\n"),
        std::string::npos)
        << log();
}

// Where a library's text comes from, its file or its stored row, depends on PASSWORD_ENABLE. The
// steps build on each other: the row stored at level 1 is what level 2 runs later.
TEST_F(Generation, LibraryChoiceFollowsTheAccessLevel) {
    const FrameGenerator::Request request{{"M1"}, {"G"}};
    const QString apiFile = path("CORVANE/LIBRARIES/G/LIBRARY_API.py");

    // Level 3 without a stored API library: the neutral Script runs.
    Database::PASSWORD_ENABLE = 3;
    FrameGenerator::DoGeneration(request);
    // The library file is on disk from SetUp, and level 3 still does not use it. It does not store
    // it either, as the empty matrix below shows.
    EXPECT_NE(log().find("No Library - LIBRARY_API "), std::string::npos);
    EXPECT_TRUE(machineOutput("M1", "G").isEmpty());
    EXPECT_TRUE(Database::get_root_matrix({"LIBRARY", "G", "LIBRARY_API"}).empty());

    // Level 1 reads and stores it; a deleted file comes back from the row.
    Database::PASSWORD_ENABLE = 1;
    // With the row stored by this run, the file is no longer the only source, which the deletion
    // below then tries out.
    FrameGenerator::DoGeneration(request);
    ASSERT_EQ(Database::get_root_matrix({"LIBRARY", "G", "LIBRARY_API"}).size(), 1u);
    QFile::remove(apiFile);
    FrameGenerator::DoGeneration(request);
    EXPECT_EQ(QString::fromUtf8(readAll(apiFile)), kApi);

    // Level 2 ignores an edited API file but takes other libraries' edits.
    Database::PASSWORD_ENABLE = 2;
    // This text would raise as soon as it ran, so a log without its message shows that the stored
    // row was used in its place.
    writeAll(apiFile, "raise RuntimeError('edited api')");
    library("G", "LIBRARY_GENERATOR", "Script.ROWS.append('generator edited')");
    FrameLogs::ClearLog();
    FrameGenerator::DoGeneration(request);
    EXPECT_EQ(log().find("edited api"), std::string::npos) << log();
    // The library's row stands before the one INITIALIZE adds, so LIBRARY_GENERATOR runs ahead of
    // the genescripts.
    EXPECT_TRUE(machineOutput("M1", "G").startsWith("generator edited\n"));

    // Level 0 with neither file nor row writes the banner and falls back.
    Database::PASSWORD_ENABLE = 0;
    // Row and file must both go. As shown with the API library at level 1, a missing file can be
    // written again from its row.
    Database::replace_root_matrix({"LIBRARY", "G", "LIBRARY_GENERATOR"}, {});
    QFile::remove(path("CORVANE/LIBRARIES/G/LIBRARY_GENERATOR.py"));
    FrameGenerator::DoGeneration(request);
    EXPECT_TRUE(QString::fromUtf8(readAll(path("CORVANE/LIBRARIES/G/LIBRARY_GENERATOR.py")))
                    .startsWith("\n" + QString(88, '#')));
}

// A project run puts all machines into one script and writes one out.txt for them, so the rows of
// M1 and M2 gather in the same list and generateAll comes once, after the last machine.
TEST_F(Generation, ProjectScriptHasOneGenerateAll) {
    // Unwrapped here: the texts of the INITIALIZE rows follow each other as they are.
    Database::replace_root_matrix(
        {"GENESCRIPTS", "G", "INITIALIZE"},
        {Value::makeList(
             {"GENESCRIPTS", "G", "INITIALIZE", "Script.ROWS.append('init ' + MACHINE_NAME)\n"}),
         Value::makeList(
             {"GENESCRIPTS", "G", "INITIALIZE", "Script.ROWS.append('start ' + MACHINE_NAME)"})});
    // The first INITIALIZE text ends with its own line break. As the texts are joined without one,
    // leaving it out would put two statements on one line, and Python would reject the script.
    FrameGenerator::runProjectGeneration("G");
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
    const QString out = QString::fromUtf8(
        readAll(path("CORVANE/GENERATED FILES/P/GENERATED FILES PROJECT/G/out.txt")));
    // INITIALIZE and FINALIZE run for each machine, so init, start and end appear twice, with M1's
    // block complete before M2's begins.
    EXPECT_EQ(out.toStdString(),
              "init M1\nstart M1\nM1 A_01_PMP_01 100 400\nM1 A_02_PMP_01 200 400\nend\n"
              "init M2\nstart M2\nM2 B_01_PMP_01 100 NA\nend");
    EXPECT_EQ(FrameGenerator::GENERATOR_PROJECT_EXEC.toString().count("Script.generateAll()"), 1);
    EXPECT_TRUE(log().find("<---STATUS--->FILES G GENERATED FOR PROJECT: P\n") !=
                std::string::npos);
    EXPECT_EQ(lastStatus(), "Project G file Generated");
    checkGolden(FrameGenerator::GENERATOR_PROJECT_EXEC.toString(), "generation_project.py");

    // An INITIALIZE failure is not wrapped: the run ends without generateAll.
    QFile::remove(path("CORVANE/GENERATED FILES/P/GENERATED FILES PROJECT/G/out.txt"));
    // The file of the good run was removed just before. If it is missing after this run,
    // generateAll was not reached.
    Database::replace_root_matrix({"GENESCRIPTS", "G", "INITIALIZE"},
                                  {Value::makeList({"GENESCRIPTS", "G", "INITIALIZE", "1 / 0"})});
    FrameGenerator::runProjectGeneration("G");
    EXPECT_NE(log().find("<---STATUS--->ERROR FOUND GENERATING G FILES FOR PROJECT: P ( TIME - "),
              std::string::npos);
    EXPECT_NE(log().find("error=ZeroDivisionError('division by zero')"), std::string::npos)
        << log();
    EXPECT_FALSE(
        QFile::exists(path("CORVANE/GENERATED FILES/P/GENERATED FILES PROJECT/G/out.txt")));

    // Without machines: headers, folders and generateAll only.
    Database::replace_root_matrix({"ADD", "MACHINE"}, {});
    Database::replace_root_matrix({"GENESCRIPTS", "G", "INITIALIZE"}, {});
    // Runs with no machines and with the failing INITIALIZE row removed. The script still has to
    // be valid and reach generateAll, which joins an empty list into an empty file.
    FrameGenerator::runProjectGeneration("G");
    EXPECT_EQ(QString::fromUtf8(
                  readAll(path("CORVANE/GENERATED FILES/P/GENERATED FILES PROJECT/G/out.txt"))),
              "");
    // The marker must not stay in the text even when there is no machine script to put in its
    // place.
    EXPECT_FALSE(FrameGenerator::GENERATOR_PROJECT_EXEC.toString().contains("#MACHINE_SCRIPTS"));
}

// MOTOR is the beginning of MOTOR_DRIVE, so a search for addMotor that ignored where the name ends
// would also hit addMotorDrive. The library has both, with different spacing around the parameter,
// and lacks methods for PUMP, INITIALIZE and FINALIZE.
TEST_F(Generation, MethodUpdateKeepsLibraryAndGenescriptsInStep) {
    Database::replace_root_matrix({"ADD", "COMPONENT"},
                                  {Value::makeList({"ADD", "COMPONENT", "MOTOR"}),
                                   Value::makeList({"ADD", "COMPONENT", "MOTOR_DRIVE"}),
                                   Value::makeList({"ADD", "COMPONENT", "PUMP"})});
    library("G", "LIBRARY_CONFIGURATION",
            "class Configuration():\n"
            "    @staticmethod\n"
            "    def addMotor( old ):\n"
            "        return 1\n"
            "    @staticmethod\n"
            "    def addMotorDrive(old):\n"
            "        return 2\n");
    // Each part between underscores gets a capital first letter and small letters after it. 2WAY
    // starts with a digit, so it becomes 2way: VALVE and 2WAY together give addValve2way.
    EXPECT_EQ(core::FrameGeneratorScripts::methodName("VALVE_2WAY"), "addValve2way");
    core::FrameGeneratorScripts::UpdateAllMethods("G");
    // Called twice to show that an update can be repeated: the second call has to find what the
    // first one added and must not add it again.
    core::FrameGeneratorScripts::UpdateAllMethods("G");
    const QString lib =
        QString::fromUtf8(readAll(path("CORVANE/LIBRARIES/G/LIBRARY_CONFIGURATION.py")));
    // The parameters follow a fixed order: machine, component, area and tag values, then one data_
    // entry for each DATA row, the childs, and one setting_ entry for each SETTINGS row. Each name
    // is the row's name in small letters.
    const QString motorParams =
        " machine_name = \"NA\"  ,  machine_component = \"NA\"  ,  id_component = \"NA\"  ,  "
        "id_area = \"NA\"  ,  "
        "tag_name = \"NA\"  ,  tag_area = \"NA\"  ,  tag_unit_number = \"NA\"  ,  tag_nickname = "
        "\"NA\"  ,  "
        "tag_subunit_number = \"NA\"  ,  tag_display_name = \"NA\"  ,  data_speed = \"NA\"  ,  "
        "childs = {}  ,  "
        "setting_voltage = \"NA\" ";
    // Only the signature line changes. The old parameter is gone while the body, return 1, stays
    // below it.
    EXPECT_TRUE(lib.startsWith(
        "class Configuration():\n    @staticmethod\n    def addMotor( " + motorParams +
        " ): \n        return 1\n    @staticmethod\n    def addMotorDrive( "))
        << lib.toStdString();
    // The library had no such method, so a stub was appended, and it is there once after two
    // updates.
    EXPECT_EQ(lib.count("def addPump"), 1);
    EXPECT_EQ(lib.count("def addInitialize"), 1);
    // The stub appended by the first update had its signature line replaced
    // by the second.
    EXPECT_TRUE(
        lib.contains("\n    @staticmethod\n    def addFinalize(  machine_name = \"NA\"  ,  "
                     "setting_voltage = \"NA\"  ): \n        pass\n"))
        << lib.toStdString();

    // The user's own script stays in front and the call is added behind it, once for both updates.
    const QString pump = core::FrameGeneratorScripts::scriptText("G", "PUMP");
    EXPECT_TRUE(pump.startsWith("Script.ROWS.append(")) << pump.toStdString();
    EXPECT_EQ(pump.count("Configuration . addPump ("), 1);
    // MOTOR had no genescript, so the update made one: a banner with the component's name, then
    // the call. It passes each variable under its own name, in the order of the signature, so the
    // two must change together.
    EXPECT_EQ(core::FrameGeneratorScripts::scriptText("G", "MOTOR"),
              QString(80, '#') + "\n#MOTOR\n" + QString(80, '#') +
                  "\n\nConfiguration . addMotor (  machine_name = "
                  "machine_name  ,  machine_component = machine_component  ,  "
                  "id_component = id_component  ,  id_area = id_area  ,  tag_name = tag_name  ,  "
                  "tag_area = tag_area  ,  tag_unit_number = tag_unit_number  ,  tag_nickname = "
                  "tag_nickname  ,  tag_subunit_number = tag_subunit_number  ,  tag_display_name = "
                  "tag_display_name  ,  data_speed = data_speed  ,  childs = childs  ,  "
                  "setting_voltage = setting_voltage  )");

    // A new member reaches every signature and call line.
    add({"ADD", "DATA", "LEVEL"});
    core::FrameGeneratorScripts::UpdateAllMethods("G");
    const QString after =
        QString::fromUtf8(readAll(path("CORVANE/LIBRARIES/G/LIBRARY_CONFIGURATION.py")));
    // Three signatures take data values: addMotor, addMotorDrive and addPump. INITIALIZE and
    // FINALIZE belong to no component, so their parameters are the machine name and the settings
    // alone.
    EXPECT_EQ(after.count("data_level = \"NA\""), 3);
    EXPECT_TRUE(core::FrameGeneratorScripts::scriptText("G", "MOTOR_DRIVE")
                    .contains("data_level = data_level"));
    EXPECT_FALSE(core::FrameGeneratorScripts::scriptText("G", "INITIALIZE").contains("data_level"));
}

// G has no row for its type and counts as MACHINE, H is set to PROJECT. GONE has a type but is no
// generator of this store, so it is left out of the lists, and the matrix keeps two entries for
// the two generators.
TEST_F(Generation, GeneratorTypes) {
    add({"CONFIG GENERATORS", "H", "PROJECT"});
    add({"CONFIG GENERATORS", "GONE", "PROJECT"});
    EXPECT_EQ(core::FrameGeneratorProjectConfig::generatorsOfType("MACHINE"), QStringList{"G"});
    EXPECT_EQ(core::FrameGeneratorProjectConfig::generatorsOfType("PROJECT"), QStringList{"H"});
    EXPECT_EQ(core::FrameGeneratorProjectConfig::MATRIX.size(), 2u);
}

// Each name is sent through a complete run as machine, project and tag, and has to come back from
// Python unchanged. The first one would, if its quote ended the string, run a line that creates
// the file pwned.
TEST_F(Generation, HostileNamesStayDataInEveryRunText) {
    // Names that come from files (a manifest's machines and tags, the free
    // project name) reach the run texts between quotes, in check points and
    // in comments: none of them may become code or end a line.
    const QString names[] = {
        QStringLiteral("LINE3\"\nimport os; open('pwned', 'w').close()\n#"),
        QStringLiteral("back\\slash\\n\\x41"),
        QStringLiteral("tab\there\rcr"),
        QStringLiteral("bell") + QChar(7) + QStringLiteral(" del") + QChar(0x7f),
        QStringLiteral("# not a comment '''\"\"\""),
        QStringLiteral("zero") + QChar(0x200b) + QStringLiteral("width ") +
            QString::fromUcs4(U"\U0001F600"),
    };
    Database::replace_root_matrix(
        {"GENESCRIPTS", "G", "PUMP"},
        {Value::makeList({"GENESCRIPTS", "G", "PUMP",
                          "Script.ROWS.append('|'.join([MACHINE_NAME, PROJECT_NAME, machine_name, "
                          "tag_name, tag_area, tag_display_name]))"})});
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Machine and project names are folder names too, where a backslash
        // is refused; the tag takes the name as it is.
        const QString folder = QString(name).remove('\\');
        // Equal to the name except for the second one, whose backslashes are removed:
        // back\slash\n\x41 becomes backslashnx41.
        Database::PROJECT_FILE_NAME = folder;
        add({"ADD", "MACHINE", folder});
        // None of the names contains an underscore, so splitting the tag at its underscores gives
        // the whole name back as the area.
        const QString tag = name + "_01_PMP_01";
        add({"MACHINES", folder, "PUMP", tag, Value::makeDict()});
        // The rows and machines of earlier names stay in the store, but the log starts anew, so an
        // error found below belongs to this name.
        FrameLogs::ClearLog();
        FrameGenerator::DoGeneration({{folder}, {"G"}});
        EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
        // In the display name the first and last of the three underscores become hyphens and the
        // middle one a space: X_01_PMP_01 is shown as X-01 PMP-01.
        const QString display = name + "-01 PMP-01";
        const QString out =
            QString::fromUtf8(readAll(path("CORVANE/GENERATED FILES/" + folder +
                                           "/GENERATED FILES MACHINE/" + folder + "/G/out.txt")));
        // The six fields follow the genescript's list: MACHINE_NAME, PROJECT_NAME and machine_name
        // are all the folder form, then come the tag, its area and its display name.
        const QString expected = "start " + folder + "\n" +
                                 QStringList{folder, folder, folder, tag, name, display}.join('|') +
                                 "\nend";
        EXPECT_EQ(out, expected);
    }
    // A relative path in Python is taken from the working folder of the run, so both the workspace
    // and the current folder are searched.
    EXPECT_FALSE(QFile::exists(path("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

// A C string ends at its first NUL. Passed on that way, the script would be cut off behind the
// library, run without an error and look finished though no genescript had run. The run has to
// report the byte, claim no success and write no output.
TEST_F(Generation, ANulByteInALibraryIsAnErrorNotASuccess) {
    library("G", "LIBRARY_GENERATOR", QStringLiteral("GENERATOR_LOADED = True\n") + QChar(0));
    FrameGenerator::DoGeneration({{"M1"}, {"G"}});
    EXPECT_NE(log().find("NUL byte"), std::string::npos) << log();
    EXPECT_EQ(log().find("GENERATED FOR MACHINE"), std::string::npos) << log();
    EXPECT_TRUE(machineOutput("M1", "G").isEmpty());
}
