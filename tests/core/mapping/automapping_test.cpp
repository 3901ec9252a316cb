/*
 * Maps a small project and checks what comes out: the VIEWER rows, the log, the generated Python
 * script and the recorded origin of values. The fixture stores a machine, components, members and
 * tags in the static Database; a test adds tables, scripts or edits, calls map() and reads the
 * result back with data() and log(). Tables and scripts must be stored before map(), which works
 * on what the Database holds by then. The log is static too, so rows of one mapping are still
 * there at the next unless the test clears them.
 */
#include "core/mapping/automapping.h"
#include "core/log/frame_logs.h"
#include "core/mapping/edits.h"
#include "core/mapping/mapscripts.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QProcess>

using core::Database;
using core::FrameAutomapping;
using core::FrameLogs;
using core::Value;

namespace {

void add(std::initializer_list<Value> fields) {
    Database::add_tag_to_Database(Value::makeList(fields));
}

std::string literal(const Value& v) {
    return core::writeLiteral(v).toStdString();
}

// PUMP and VALVE on machine M1: pumps A_01_PMP_01 and A_02_PMP_01, valve
// A_01_VLV_01, data members SPEED, LEVEL and VOLTAGE.
class Automapping : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        Database::PROJECT_FILE_NAME = "P";
        for (const char* m : {"M1"})
            add({"ADD", "MACHINE", m});
        for (const char* c : {"PUMP", "VALVE"})
            add({"ADD", "COMPONENT", c});
        for (const char* d : {"SPEED", "LEVEL", "VOLTAGE"})
            add({"ADD", "DATA", d});
        for (const char* t : {"A_01_PMP_01", "A_02_PMP_01"})
            add({"MACHINES", "M1", "PUMP", t, Value::makeDict()});
        add({"MACHINES", "M1", "VALVE", "A_01_VLV_01", Value::makeDict()});
        FrameLogs::ClearLog();
    }

    static void table(const char* component,
                      std::initializer_list<std::pair<QString, Value>> entries) {
        add({"DEFAULT DATA", component, "TABLE", Value::makeDict(entries)});
    }
    static void allScript(const QString& text) {
        // Replaces the row instead of adding one, so a test can call this again and the next map()
        // runs only the latest script.
        Database::replace_root_matrix(
            {"DEFAULT DATA", "ALL", "TABLE SCRIPT"},
            {Value::makeList({"DEFAULT DATA", "ALL", "TABLE SCRIPT", text})});
    }
    static void map(const QStringList& types = FrameAutomapping::LIST_OF_MAPPING_AVAILABLES,
                    bool logs = true) {
        FrameAutomapping::DoAutomapping({{"M1"}, types, logs});
    }
    // Row layout: kind, machine, component, tag, dictionary of members. A tag that was not mapped
    // gives an empty Value.
    static Value data(const QString& tag) {
        const core::List rows = Database::get_root_matrix({"VIEWER DATA", "M1"});
        for (const Value& r : rows) {
            if (r.at(3).text() == tag)
                return r.at(4);
        }
        return Value();
    }
    static std::string log() { return FrameLogs::LOG_TEXT.toStdString(); }
};

}  // namespace

// COMPONENT_ID counts from 0 within a component, so the valve starts at 0 again; SUBSYSTEM_ID is 1
// for A_01 and 2 for A_02. Members without a table stay 'NA'.
TEST_F(Automapping, NumbersAndChildrenPerUnit) {
    map();
    EXPECT_EQ(
        literal(data("A_01_PMP_01")),
        "{'COMPONENT_ID': 0, 'SUBSYSTEM_ID': 1, 'SPEED': 'NA', 'LEVEL': 'NA', 'VOLTAGE': 'NA'}");
    EXPECT_EQ(data("A_02_PMP_01").dict().at("COMPONENT_ID"), Value(1));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("SUBSYSTEM_ID"), Value(2));
    EXPECT_EQ(data("A_01_VLV_01").dict().at("COMPONENT_ID"), Value(0));
    EXPECT_EQ(data("A_01_VLV_01").dict().at("SUBSYSTEM_ID"), Value(1));
    // Children are the tags of the same unit, the row's own tag included. Unit A_02 has no valve,
    // yet its VALVE key is there with an empty list.
    EXPECT_EQ(
        literal(Value::makeList(Database::get_root_matrix({"VIEWER CHILDS", "M1"}))),
        "[['VIEWER CHILDS', 'M1', 'PUMP', 'A_01_PMP_01', {'PUMP': ['A_01_PMP_01'], 'VALVE': "
        "['A_01_VLV_01']}], "
        "['VIEWER CHILDS', 'M1', 'PUMP', 'A_02_PMP_01', {'PUMP': ['A_02_PMP_01'], 'VALVE': []}], "
        "['VIEWER CHILDS', 'M1', 'VALVE', 'A_01_VLV_01', {'PUMP': ['A_01_PMP_01'], 'VALVE': "
        "['A_01_VLV_01']}]]");
    // Each row has its own lists.
    const core::List children = Database::get_root_matrix({"VIEWER CHILDS", "M1"});
    // Rows 0 and 2 both belong to unit A_01 and hold equal pump lists. If they were one object, a
    // change to one row would show in the other.
    EXPECT_FALSE(
        children[0].at(4).dict().at("PUMP").sameObject(children[2].at(4).dict().at("PUMP")));
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
}

TEST_F(Automapping, TablesAssignEveryAttoAndLogFailuresPerMember) {
    // The entries are Python expressions and their results are stored as text. For VOLTAGE, unit 2
    // gives 'bad'; for unit 1 the division sits in a branch that is not taken, and len counts
    // A_01_VLV_01 and TO_MODIFY, which gives "2".
    table("PUMP",
          {{"SPEED", "400"},
           {"LEVEL", "tag_display_name"},
           {"VOLTAGE",
            "'bad' if tag_unit_number == 2 else 1 / 0 if False else len(childs_of_valve)"}});
    // For the valve of unit 1 the divisor is 1 - 1 = 0. The exception costs only this member:
    // SPEED keeps 'NA' and the log gets a status row naming component, member and tag.
    table("VALVE", {{"SPEED", "1 / (tag_unit_number - 1)"}, {"LEVEL", "NA"}});
    map();
    EXPECT_EQ(data("A_01_PMP_01").dict().at("SPEED"), Value("400"));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("SPEED"), Value("400"));
    EXPECT_EQ(data("A_01_PMP_01").dict().at("LEVEL"), Value("A-01 PMP-01"));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("LEVEL"), Value("A-02 PMP-01"));
    // The valve list every table script sees ends with TO_MODIFY.
    EXPECT_EQ(data("A_01_PMP_01").dict().at("VOLTAGE"), Value("2"));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("VOLTAGE"), Value("bad"));
    EXPECT_EQ(data("A_01_VLV_01").dict().at("SPEED"), Value("NA"));
    EXPECT_EQ(data("A_01_VLV_01").dict().at("LEVEL"), Value("NA"));
    EXPECT_NE(log().find("<---STATUS--->Error Mapping: VALVE -> SPEED -> A_01_VLV_01\n"),
              std::string::npos)
        << log();
    // The search is case-sensitive, so "Error Mapping" in the status row does not match. A failed
    // member is no ERROR row.
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();

    // The stored tables hold one entry per member, the scripts follow them.
    EXPECT_EQ(literal(Database::get_root_list({"DEFAULT DATA", "VALVE", "TABLE"}, 3)[0]),
              "{'SPEED': '1 / (tag_unit_number - 1)', 'LEVEL': 'NA', 'VOLTAGE': 'NA'}");
    QStringList order;
    for (const Value& r : Database::get_root_matrix({"DEFAULT DATA"}))
        order.push_back(r.at(1).text() + "/" + r.at(2).text());
    EXPECT_EQ(order, (QStringList{"VALVE/TABLE SCRIPT", "VALVE/TABLE", "PUMP/TABLE SCRIPT",
                                  "PUMP/TABLE"}));
}

TEST_F(Automapping, AddScriptRulesAndTheRecordedCalls) {
    table("PUMP", {{"SPEED", "400"}});
    // A value fills a member only while it is 'NA'. So 24 beats 25, the table's 400 beats 'late',
    // and writing 'NA' leaves LEVEL open. The 7 is for system 'B' and passes these tags by, then
    // the 8 for system 'A' fills A_01_PMP_01. The component 'NOTHING' matches no tag.
    allScript(
        "addScript(1, 1, PUMP, VOLTAGE, 24)\n"
        "addScript(1, 1, PUMP, VOLTAGE, 25)\n"
        "addScript(0, 100, PUMP, SPEED, 'late')\n"
        "addScript(0, 100, PUMP, LEVEL, 'NA')\n"
        "addScript(0, 100, PUMP, LEVEL, 7, 'B')\n"
        "addScript(0, 100, PUMP, LEVEL, 8, system='A')\n"
        "addScript(0, 100, 'NOTHING', LEVEL, 9)\n");
    map({"DATA TABLE"});
    // A mapping keeps no calls; the data pass for the candidate values does.
    EXPECT_TRUE(FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS.empty());
    EXPECT_EQ(data("A_01_PMP_01").dict().at("VOLTAGE"), Value("24"));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("VOLTAGE"), Value("NA"));
    EXPECT_EQ(data("A_01_PMP_01").dict().at("LEVEL"), Value("8"));
    // The call that sets 8 does not reach the second pump, although both tags begin with A.
    EXPECT_EQ(data("A_02_PMP_01").dict().at("LEVEL"), Value("NA"));
    EXPECT_EQ(data("A_01_PMP_01").dict().at("SPEED"), Value("400"));
    // The table scripts' calls come first, then those of the ALL script.
    const std::string calls =
        literal(Value::makeList(FrameAutomapping::getDefaultScriptsMatrix("M1")));
    // Skips the table scripts' calls by searching for the first call of the ALL script. Calls
    // without effect are recorded too, and the system argument is not part of the record.
    EXPECT_EQ(calls.substr(calls.find("[1, 1, 'PUMP'")),
              "[1, 1, 'PUMP', 'VOLTAGE', 24], [1, 1, 'PUMP', 'VOLTAGE', 25], [0, 100, 'PUMP', "
              "'SPEED', 'late'], "
              "[0, 100, 'PUMP', 'LEVEL', 'NA'], [0, 100, 'PUMP', 'LEVEL', 7], [0, 100, 'PUMP', "
              "'LEVEL', 8], "
              "[0, 100, 'NOTHING', 'LEVEL', 9]]");
    EXPECT_EQ(FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS.size(), 9u + 7u);

    // An unknown member raises inside the script: the wrapper logs it.
    FrameLogs::ClearLog();
    allScript("addScript(0, 100, PUMP, 'WEIGHT', 1)");
    map({"DATA TABLE"});
    EXPECT_NE(log().find("error=KeyError('WEIGHT'), type(error)=<class 'KeyError'>"),
              std::string::npos)
        << log();
}

TEST_F(Automapping, EditsReplaceKeepOrAdd) {
    table("PUMP", {{"SPEED", "400"}, {"LEVEL", "5"}});
    // A real value replaces the mapped one, TO_MODIFY and 'NA' keep it, and WEIGHT, a member the
    // project does not declare, is added to the tag.
    add({"DATA EDITS", "M1", "PUMP", "A_01_PMP_01", "SPEED", "230"});
    add({"DATA EDITS", "M1", "PUMP", "A_01_PMP_01", "LEVEL", "TO_MODIFY"});
    add({"DATA EDITS", "M1", "PUMP", "A_02_PMP_01", "SPEED", "NA"});
    add({"DATA EDITS", "M1", "PUMP", "A_02_PMP_01", "WEIGHT", "12"});
    map();
    EXPECT_EQ(data("A_01_PMP_01").dict().at("SPEED"), Value("230"));
    EXPECT_EQ(data("A_01_PMP_01").dict().at("LEVEL"), Value("5"));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("SPEED"), Value("400"));
    EXPECT_EQ(data("A_02_PMP_01").dict().at("WEIGHT"), Value("12"));
    // An edited row moves to the front of its kind.
    EXPECT_EQ(Database::get_root_matrix({"VIEWER DATA"})[0].at(3), Value("A_02_PMP_01"));
}

TEST_F(Automapping, ProgressRowsAndTheirSwitch) {
    map({"AI"});
    const std::string hashes(90, '#');
    // Only progress rows are expected, as "AI" on its own writes no VIEWER DATA. The blank after
    // FINISHED is part of the text.
    EXPECT_EQ(log(), hashes + "\n" + hashes + "\n<---STATUS--->AUTOMAPPING STARTED\n" + hashes +
                         "\n" + hashes + "\n<---OK--->MACHINE M1 AUTOMAPPING AI FINISHED \n" +
                         hashes + "\n");
    EXPECT_TRUE(Database::get_root_matrix({"VIEWER DATA"}).empty());

    const QString before = FrameLogs::LOG_TEXT;
    table("PUMP", {{"SPEED", "400"}});
    map(FrameAutomapping::LIST_OF_MAPPING_AVAILABLES, false);
    EXPECT_EQ(FrameLogs::LOG_TEXT, before);
    EXPECT_EQ(data("A_01_PMP_01").dict().at("SPEED"), Value("400"));
}

TEST_F(Automapping, FailuresOutsideScriptsEndTheMapping) {
    // The good rows are kept aside, so each case adds its one bad row to them and not to the list
    // of the case before.
    const core::List attos = Database::get_root_matrix({"MACHINES"});
    const struct {
        Value atto;
        const char* says;
    } cases[] = {
        {Value::makeList({"MACHINES", "M1", "PUMP", "A_01_PMP", Value::makeDict()}),
         "THE TAG A_01_PMP DOES NOT HAVE FOUR PARTS"},
        {Value::makeList({"MACHINES", "M1", "MOTOR", "A_01_MOT_01", Value::makeDict()}),
         "THE COMPONENT MOTOR OF A_01_MOT_01 IS NOT DEFINED"},
    };
    for (const auto& c : cases) {
        core::List withBad = attos;
        withBad.push_back(c.atto);
        Database::replace_root_matrix({"MACHINES"}, withBad);
        Database::replace_root_matrix({"VIEWER DATA"}, {});
        FrameLogs::ClearLog();
        map();
        EXPECT_NE(
            log().find(std::string("<---ERROR--->Error: error=CommandError('") + c.says + "')"),
            std::string::npos)
            << log();
        // The exception leaves the mapping before its closing row, unlike the syntax error in a
        // table script, after which the run still reports FINISHED.
        EXPECT_EQ(log().find("FINISHED"), std::string::npos);
        EXPECT_TRUE(Database::get_root_matrix({"VIEWER DATA"}).empty());
    }
}

TEST_F(Automapping, BadUserScriptsAreLoggedAndTheProgramGoesOn) {
    table("PUMP", {{"SPEED", "400 +"}});  // a syntax error in one expression
    map({"DATA TABLE"});
    EXPECT_NE(log().find("type(error)=<class 'SyntaxError'>"), std::string::npos) << log();
    EXPECT_NE(log().find("AUTOMAPPING DATA TABLE FINISHED"), std::string::npos);

    // SystemExit does not derive from Exception, so an "except Exception" like the one in the
    // script wrapper lets it pass. The second script lifts the recursion limit to 100000, far
    // above Python's usual 1000, and then recurses without end. Both must become an ERROR row and
    // leave the test process running.
    for (const char* script :
         {"raise SystemExit(2)",
          "import sys\nsys.setrecursionlimit(100000)\ndef f():\n    return f()\nf()"}) {
        FrameLogs::ClearLog();
        allScript(script);
        map({"DATA TABLE"});
        EXPECT_NE(log().find("<---ERROR--->"), std::string::npos) << script;
    }
    // The interpreter still works.
    FrameLogs::ClearLog();
    allScript("addScript(0, 100, PUMP, LEVEL, 'fine')");
    map({"DATA TABLE"});
    EXPECT_EQ(data("A_01_PMP_01").dict().at("LEVEL"), Value("fine"));
}

TEST_F(Automapping, MappingScriptTextAndDebugFile) {
    table("PUMP", {{"SPEED", "400"}, {"LEVEL", "NA"}, {"VOLTAGE", "NA"}});
    allScript("addScript(1, 1, PUMP, VOLTAGE, 24)");
    Database::PASSWORD_ENABLE = 0;
    map({"DATA TABLE"});
    QFile golden(QStringLiteral(CORVANE_TEST_DATA "/mapping_script.py"));
    // With this variable set the stored script is rewritten from the current one, so the
    // comparison below then holds by itself. The inner block closes the file, which flushes it,
    // before it is opened for reading.
    if (qEnvironmentVariableIsSet("CORVANE_WRITE_GOLDEN")) {
        QFile out(golden.fileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(FrameAutomapping::EXEC_SCRIPT.toUtf8());
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(FrameAutomapping::EXEC_SCRIPT.toString().toStdString(),
              golden.readAll().toStdString());

    const QString debug = path("CORVANE/DEBUG/P/AUTOMAPPING_EXEC.py");
    // Under the dummy header the same script runs without the program: addScript there prints its
    // five arguments.
    EXPECT_EQ(readAll(debug), FrameLogs::withDummyHeader(FrameAutomapping::EXEC_SCRIPT).toUtf8());
    QProcess python;
    python.start(QStringLiteral(CORVANE_PYTHON3), {debug});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(python.readAllStandardOutput().contains("[1, 1, 'PUMP', 'VOLTAGE', 24]"));
}

TEST_F(Automapping, OptionListsAndEditCandidates) {
    EXPECT_EQ(core::FrameMapscripts::getOptionsListForTable().mid(12),
              (QStringList{"tag_display_name", "", "childs_of_pump", "childs_of_valve", ""}));
    EXPECT_EQ(
        core::FrameMapscripts::getOptionsList(),
        (QStringList{"", "addScript", "", "LIST_COMPONENTS", "LIST_COMPONENTS[PUMP]",
                     "LIST_COMPONENTS[VALVE]", "PUMP", "VALVE", "", "SPEED", "LEVEL", "VOLTAGE"}));
    table("PUMP", {{"SPEED", "400"}});
    // No map() has run in this test, so candidateValues works out the data itself. Each value is
    // listed once per member: the 'NA' of several tags appears a single time.
    const core::Dict candidates = core::FrameEdits::candidateValues("M1");
    EXPECT_EQ(literal(Value::makeDict(candidates)),
              "{'SPEED': ['NA', '400'], 'LEVEL': ['NA'], 'VOLTAGE': ['NA']}");
    add({"CONFIG EDITS", "PUMP", "LEVEL", "YES"});
    add({"CONFIG EDITS", "PUMP", "SPEED", "NO"});
    add({"CONFIG EDITS", "PUMP", "VOLTAGE", "YES"});
    EXPECT_EQ(core::FrameEdits::getEditDatas("PUMP"), (QStringList{"LEVEL", "VOLTAGE"}));
}

TEST_F(Automapping, EveryValueKnowsTheStepsThatWroteIt) {
    table("PUMP", {{"SPEED", "400"}, {"LEVEL", "NA"}, {"VOLTAGE", "tag_display_name"}});
    allScript(
        "FrameLogs.CHECK_POINT = 'scripts may set their own'\n"
        "def fill(member, value):\n"
        "    addScript(0, 100, PUMP, member, value)\n"
        "fill(LEVEL, 7)\n"
        "addScript(2, 2, PUMP, LEVEL, 8)\n");
    add({"DATA EDITS", "M1", "PUMP", "A_01_PMP_01", "SPEED", "230"});
    map();
    using core::Provenance;
    EXPECT_EQ(Provenance::chain("M1", "A_01_PMP_01", "SPEED"),
              (QStringList{"DEFAULT TABLE: 400", "DATA EDIT"}));
    Database::PASSWORD_ENABLE = 3;  // a level that may read the default tables
    EXPECT_EQ(Provenance::describe("M1", "A_01_PMP_01", "SPEED", "230"),
              "SPEED = 230 \u00b7 DEFAULT TABLE: 400 \u00b7 then DATA EDIT");
    // The table leaves LEVEL "NA" (nothing written); the ALL script fills
    // it, once through a function of its own (the line of the call inside
    // the script counts).
    EXPECT_EQ(Provenance::chain("M1", "A_01_PMP_01", "LEVEL"),
              (QStringList{"ALL SCRIPT 1, line 3: addScript(0, 100, PUMP, member, value)"}));
    EXPECT_EQ(Provenance::chain("M1", "A_02_PMP_01", "LEVEL"),
              (QStringList{"ALL SCRIPT 1, line 5: addScript(2, 2, PUMP, LEVEL, 8)"}));
    EXPECT_EQ(Provenance::chain("M1", "A_02_PMP_01", "VOLTAGE"),
              (QStringList{"DEFAULT TABLE: tag_display_name"}));

    // A new mapping starts the machine's record again; off, nothing is kept.
    core::Provenance::enabled = false;
    map();
    EXPECT_TRUE(Provenance::chain("M1", "A_01_PMP_01", "SPEED").isEmpty());
    core::Provenance::enabled = true;
}

// A script's loop of edits stores once what the DATA EDITS page stores
// value by value: the same records in the same order.
TEST_F(Automapping, EditsSetTogetherStoreWhatThePageStoresOneByOne) {
    Database::PASSWORD_ENABLE = 0;
    add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
    add({"CONFIG EDITS", "PUMP", "LEVEL", "YES"});
    // An edit of another component lies in the store too, so comparing the whole list also shows
    // if one way drops or moves it.
    add({"DATA EDITS", "M1", "VALVE", "A_01_VLV_01", "SPEED", "7"});
    // SPEED of A_02_PMP_01 is set twice, to 1 and then to 3; the later value must win.
    const std::vector<core::FrameEdits::EditValue> edits = {{"A_02_PMP_01", "SPEED", "1"},
                                                            {"A_01_PMP_01", "LEVEL", "2"},
                                                            {"A_02_PMP_01", "SPEED", "3"}};
    const Database::Snapshot start = Database::takeSnapshot();

    core::FrameEdits::openEdits("M1", "PUMP");
    for (const auto& e : edits) {
        const core::List& rows = core::FrameEdits::MATRIX;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Fields 3 and 4 of an edit row are tag and member. setValueLike takes the row's
            // index, and the loop stops right after it, so rows is not read on after the write.
            if (rows[i].at(3) == Value(e.tag) && rows[i].at(4) == Value(e.member)) {
                core::FrameEdits::setValueLike(static_cast<int>(i), e.value);
                break;
            }
        }
    }
    const std::string oneByOne = literal(Database::list_of_tags);

    Database::restoreSnapshot(start);
    core::FrameEdits::openEdits("M1", "PUMP");
    core::FrameEdits::setValues({edits.begin(), edits.end()});
    EXPECT_EQ(literal(Database::list_of_tags), oneByOne);
    // Guards against two lists that agree only because nothing was stored, as the loop above
    // silently skips an edit whose row is not in MATRIX.
    EXPECT_NE(oneByOne.find("'A_02_PMP_01', 'SPEED', '3'"), std::string::npos);
}
