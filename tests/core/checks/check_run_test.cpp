#include "core/checks/check_run.h"
#include "core/checks/check_report.h"
#include "core/log/frame_logs.h"
#include "core/store/check_rules.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <functional>

using core::Database;
using core::FrameCheck;
using core::Value;

namespace {

void add(std::initializer_list<Value> fields) {
    Database::add_tag_to_Database(Value::makeList(fields));
}

void dropRecords(const core::List& root) {
    Database::replace_root_matrix(root, {});
}

// A small project that every check passes: machines M1 (pumps A_01_P_01 and
// A_02_P_01, valve A_01_V_01) and M2 (pump B_01_P_01), members POWER and
// VOLTAGE set by the default tables, the setting SUPPLY set on both, and a
// machine generator G with its libraries and a genescript per component.
class Check : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        build();
    }

    // The project afresh, in a fresh program (the workspace kept).
    void rebuild() {
        core::resetProcessState();
        core::Generator::WORKSPACE_DIR = dir_.path();
        build();
    }

    static void build() {
        Database::PROJECT_FILE_NAME = "P";
        Database::PASSWORD_ENABLE = 4;
        for (const char* m : {"M1", "M2"})
            add({"ADD", "MACHINE", m});
        for (const char* c : {"PUMP", "VALVE"})
            add({"ADD", "COMPONENT", c});
        for (const char* d : {"POWER", "VOLTAGE"})
            add({"ADD", "DATA", d});
        add({"ADD", "SETTINGS", "SUPPLY"});
        add({"ADD", "GENERATOR", "G"});
        add({"CONFIG GENERATORS", "G", "MACHINE"});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
        add({"MACHINES", "M1", "PUMP", "A_02_P_01", Value::makeDict()});
        add({"MACHINES", "M1", "VALVE", "A_01_V_01", Value::makeDict()});
        add({"MACHINES", "M2", "PUMP", "B_01_P_01", Value::makeDict()});
        add({"MACHINE SETTINGS", "M1", "SUPPLY", "400"});
        add({"MACHINE SETTINGS", "M2", "SUPPLY", "400"});
        add({"DEFAULT DATA", "PUMP", "TABLE",
             Value::makeDict({{"POWER", "5.5"}, {"VOLTAGE", "400"}})});
        add({"DEFAULT DATA", "VALVE", "TABLE",
             Value::makeDict({{"POWER", "0.1"}, {"VOLTAGE", "24"}})});
        add({"GENESCRIPTS", "G", "PUMP", "Configuration.addAtto()"});
        add({"GENESCRIPTS", "G", "VALVE", "Configuration.addAtto()"});
        add({"LIBRARY", "G", "LIBRARY_API", "class Script:\n    pass"});
        add({"LIBRARY", "G", "LIBRARY_GENERATOR", "import math"});
        add({"LIBRARY", "G", "LIBRARY_CONFIGURATION", "class Configuration:\n    pass"});
        core::FrameLogs::ClearLog();
    }

    static std::string check(const FrameCheck::Request& request = {}) {
        return core::checkText(FrameCheck::run(request)).toStdString();
    }
    static std::string checkRules(const QString& rules) {
        Database::PASSWORD_ENABLE = 1;
        FrameCheck::Request request;
        request.rules = rules;
        return check(request);
    }
};

}  // namespace

TEST_F(Check, TheCleanProjectHasNoFindings) {
    EXPECT_EQ(check(), "0 errors, 0 warnings, 0 notes\n");
    // Nothing new in the store: a project without rules keeps its kinds.
    EXPECT_EQ(Database::list_of_tags.dict().find("CHECK"), nullptr);
}

TEST_F(Check, EachFaultGivesItsFindings) {
    const struct {
        const char* fault;
        std::function<void()> make;
        const char* findings;
    } cases[] = {
        {"a data edit for an atto no longer on the machine",
         [] {
             add({"DATA EDITS", "M1", "PUMP", "A_09_P_01", "POWER", "7.5"});
         },
         "ERROR M1 > A_09_P_01 > POWER: the data edit POWER = '7.5' is for A_09_P_01, which is "
         "not on machine M1: it is kept and never applied [orphan-data-edit]\n"
         "1 error, 0 warnings, 0 notes\n"},
        {"a data edit of a member no longer defined",
         [] {
             add({"DATA EDITS", "M1", "PUMP", "A_01_P_01", "SPEED", "3"});
         },
         "ERROR M1 > A_01_P_01 > SPEED: the data edit SPEED = '3' sets SPEED, which is not a data "
         "member: it is kept and never applied [orphan-data-edit]\n"
         "1 error, 0 warnings, 0 notes\n"},
        {"a data edit of a machine no longer defined",
         [] {
             add({"DATA EDITS", "M9", "PUMP", "A_01_P_01", "POWER", "1"});
         },
         "ERROR M9 > A_01_P_01 > POWER: the data edit POWER = '1' is for machine M9, which is not "
         "defined: it is kept and never applied [orphan-data-edit]\n"
         "1 error, 0 warnings, 0 notes\n"},
        {"a config edit of a member no longer defined",
         [] {
             add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
         },
         "ERROR PUMP > SPEED: the config edit lets PUMP > SPEED be edited, but SPEED is not a "
         "data member [orphan-config-edit]\n"
         "1 error, 0 warnings, 0 notes\n"},
        {"an ALL script whose escape the run text reads",
         [] {
             add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", "first = 1\nsep = '\\t'"});
         },
         "WARNING PROJECT: ALL SCRIPT, line 2: \\t is read as an escape before the script is "
         "compiled, so the script gets another character there: write \\\\t [script-escape]\n"
         "0 errors, 1 warning, 0 notes\n"},
        {"a genescript with a docstring",
         [] {
             dropRecords({"GENESCRIPTS", "G", "VALVE"});
             add({"GENESCRIPTS", "G", "VALVE", "def f():\n    \"\"\"Doc.\"\"\"\n"});
         },
         "WARNING VALVE: the genescript G > VALVE, line 2: \"\"\" reaches the script followed by a "
         "blank [script-escape]\n"
         "0 errors, 1 warning, 0 notes\n"},
        {"a member a generator uses left unassigned",
         [] {
             dropRecords({"DEFAULT DATA", "VALVE", "TABLE"});
             add({"DEFAULT DATA", "VALVE", "TABLE",
                  Value::makeDict({{"POWER", "0.1"}, {"VOLTAGE", "NA"}})});
         },
         "WARNING M1 > A_01_V_01 > VOLTAGE: VOLTAGE is NA after the mapping, and generator G "
         "uses this atto [unassigned-member]\n"
         "0 errors, 1 warning, 0 notes\n"},
        {"a member a text on one atto and a number on the others",
         [] {
             add({"DATA EDITS", "M1", "PUMP", "A_02_P_01", "POWER", "high"});
         },
         "WARNING M1 > A_02_P_01 > POWER: POWER is a text here ('high') but a number on 2 other "
         "PUMP attos (A_01_P_01 ...) [mixed-kinds]\n"
         "0 errors, 1 warning, 0 notes\n"},
        {"a tag on two machines",
         [] {
             add({"MACHINES", "M2", "VALVE", "A_01_V_01", Value::makeDict()});
         },
         "NOTE M1 > A_01_V_01: the tag A_01_V_01 is also used on machine M2 [shared-tag]\n"
         "NOTE M2 > A_01_V_01: the tag A_01_V_01 is also used on machine M1 [shared-tag]\n"
         "0 errors, 0 warnings, 2 notes\n"},
        {"a genescript for a component no longer defined",
         [] {
             add({"GENESCRIPTS", "G", "MOTOR", "pass"});
         },
         "WARNING MOTOR: the genescript G > MOTOR never runs: component MOTOR is not defined "
         "[genescript-unknown-component]\n"
         "0 errors, 1 warning, 0 notes\n"},
        {"a component a machine generator has no genescript for",
         [] {
             dropRecords({"GENESCRIPTS", "G", "VALVE"});
         },
         "NOTE VALVE: generator G has no genescript for VALVE: its attos get no section "
         "[genescript-missing]\n"
         "0 errors, 0 warnings, 1 note\n"},
        {"a generator without its library texts", [] { dropRecords({"LIBRARY"}); },
         "WARNING PROJECT: generator G has no LIBRARY_API text: a generation runs without it "
         "[library-missing]\n"
         "WARNING PROJECT: generator G has no LIBRARY_CONFIGURATION text: a generation runs "
         "without it [library-missing]\n"
         "WARNING PROJECT: generator G has no LIBRARY_GENERATOR text: a generation runs without "
         "it [library-missing]\n"
         "0 errors, 3 warnings, 0 notes\n"},
        {"a machine without a setting value",
         [] {
             dropRecords({"MACHINE SETTINGS", "M2"});
             add({"MACHINE SETTINGS", "M2", "SUPPLY", "NA"});
         },
         "WARNING M2: machine M2 has no value for the setting SUPPLY [setting-missing]\n"
         "0 errors, 1 warning, 0 notes\n"},
        {"a default-table entry that fails",
         [] {
             dropRecords({"DEFAULT DATA", "VALVE", "TABLE"});
             add({"DEFAULT DATA", "VALVE", "TABLE",
                  Value::makeDict({{"POWER", "1/0"}, {"VOLTAGE", "24"}})});
         },
         "ERROR M1 > A_01_V_01 > POWER: the default-table entry of POWER failed for A_01_V_01, "
         "which stays unassigned [mapping-error]\n"
         "WARNING M1 > A_01_V_01 > POWER: POWER is NA after the mapping, and generator G uses "
         "this atto [unassigned-member]\n"
         "1 error, 1 warning, 0 notes\n"},
    };
    for (const auto& c : cases) {
        rebuild();
        c.make();
        EXPECT_EQ(check(), c.findings) << c.fault;
    }
}

TEST_F(Check, AFailingScriptIsFoundOnEveryMachineItRunsOn) {
    add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", "1 / 0"});
    const FrameCheck::Report report = FrameCheck::run({});
    ASSERT_EQ(report.findings.size(), 2u) << core::checkText(report).toStdString();
    for (const core::Finding& f : report.findings) {
        EXPECT_EQ(f.rule, "mapping-error");
        EXPECT_TRUE(f.message.startsWith("the ALL script failed: error=ZeroDivisionError("))
            << f.message.toStdString();
    }
    EXPECT_EQ(report.findings[0].machine, "M1");
    EXPECT_EQ(report.findings[1].machine, "M2");
    // One machine asked for: the other is neither mapped nor reported.
    EXPECT_EQ(FrameCheck::run({{"M2"}, {}}).findings.size(), 1u);
}

TEST_F(Check, RulesReportWhatTheyFindAndTheirOwnFailures) {
    const struct {
        const char* what;
        QString rules;
        const char* findings;
    } cases[] = {
        {"an atto rule of one component, with a member",
         "@atto_rule(\"PUMP\")\n"
         "def pump_voltage(atto):\n"
         "    if atto.data[\"VOLTAGE\"] != atto.settings[\"SUPPLY\"]:\n"
         "        return error(\"VOLTAGE %s differs from the supply %s\"\n"
         "                     % (atto.data[\"VOLTAGE\"], atto.settings[\"SUPPLY\"]), "
         "\"VOLTAGE\")\n",
         "ERROR M2 > B_01_P_01 > VOLTAGE: VOLTAGE 400 differs from the supply 230 [pump_voltage]\n"
         "1 error, 0 warnings, 0 notes\n"},
        {"a project rule and a rule that yields",
         "@project_rule\n"
         "def count(project):\n"
         "    return note(\"%d attos on %d machines\" % (len(project.attos), "
         "len(project.machines)))\n"
         "\n"
         "@atto_rule\n"
         "def valves(atto):\n"
         "    if atto.component == \"VALVE\":\n"
         "        yield warning(\"low power\", \"POWER\")\n"
         "        yield note(\"checked\")\n",
         "WARNING M1 > A_01_V_01 > POWER: low power [valves]\n"
         "NOTE PROJECT: 4 attos on 2 machines [count]\n"
         "NOTE M1 > A_01_V_01: checked [valves]\n"
         "0 errors, 1 warning, 2 notes\n"},
        {"a rule that raises",
         "@atto_rule(\"VALVE\")\n"
         "def broken(atto):\n"
         "    return 1 / 0\n",
         "ERROR M1 > A_01_V_01: rule broken raised ZeroDivisionError: division by zero (line 3) "
         "[broken]\n"
         "1 error, 0 warnings, 0 notes\n"},
        {"a rule that returns what is not a finding",
         "@atto_rule(\"VALVE\")\n"
         "def odd(atto):\n"
         "    return [note(\"fine\"), 42]\n",
         "ERROR M1 > A_01_V_01: rule odd returned 42, not a finding: a rule returns error(...), "
         "warning(...), note(...), a list of them, or None [odd]\n"
         "NOTE M1 > A_01_V_01: fine [odd]\n"
         "1 error, 0 warnings, 1 note\n"},
        {"a rules text that does not compile",
         "@project_rule\n"
         "def fine(project):\n"
         "    return note(\"still runs\")\n"
         "\n"
         "def broken(:\n"
         "    pass\n",
         "ERROR PROJECT: the rules text does not compile: invalid syntax (line 5) [rules-text]\n"
         "NOTE PROJECT: still runs [fine]\n"
         "1 error, 0 warnings, 1 note\n"},
        {"a rules text whose statement raises",
         "limit = undefined_name\n"
         "@project_rule\n"
         "def after(project):\n"
         "    return note(\"after\")\n",
         "ERROR PROJECT: the rules text raised NameError: name 'undefined_name' is not defined "
         "(line 1) [rules-text]\n"
         "NOTE PROJECT: after [after]\n"
         "1 error, 0 warnings, 1 note\n"},
        {"a rule that ends its run its own way",
         "@project_rule\n"
         "def leave(project):\n"
         "    raise SystemExit(3)\n",
         "ERROR PROJECT: rule leave raised SystemExit: 3 (line 3) [leave]\n"
         "1 error, 0 warnings, 0 notes\n"},
    };
    for (const auto& c : cases) {
        rebuild();
        dropRecords({"MACHINE SETTINGS", "M2"});
        add({"MACHINE SETTINGS", "M2", "SUPPLY", "230"});
        EXPECT_EQ(checkRules(c.rules), c.findings) << c.what;
    }
}

TEST_F(Check, TheReportNamesTheRulesAndTheCheckNeedsItsLevels) {
    Database::PASSWORD_ENABLE = 1;
    FrameCheck::Request request;
    request.rules = "@project_rule\ndef b(p):\n    pass\n@atto_rule\ndef a(atto):\n    pass\n";
    EXPECT_EQ(FrameCheck::run(request).rules, QStringList({"b", "a"}));
    Database::PASSWORD_ENABLE = 4;
    EXPECT_THROW(FrameCheck::run(request), core::AccessError);
    Database::PASSWORD_ENABLE = 5;
    EXPECT_THROW(FrameCheck::run({}), core::AccessError);
    Database::PASSWORD_ENABLE = 4;
    EXPECT_THROW(FrameCheck::run({{"M7"}, {}}), core::CommandError);
}

TEST_F(Check, RulesLiveInAKindOfTheirOwnOnlyOnceWritten) {
    Database::PASSWORD_ENABLE = 1;
    // The page's guide text and blank text store nothing.
    FrameCheck::saveRules(FrameCheck::defaultRulesText());
    FrameCheck::saveRules("  \n");
    EXPECT_EQ(Database::list_of_tags.dict().find("CHECK"), nullptr);
    FrameCheck::saveRules("@project_rule\ndef r(p):\n    return note('x')");
    EXPECT_EQ(core::writeLiteral(Database::list_of_tags.dict().at("CHECK")).toStdString(),
              "[['CHECK', 'RULES', \"@project_rule\\ndef r(p):\\n    return note('x')\"]]");
    // The project's rules run without being asked for.
    EXPECT_NE(check().find("NOTE PROJECT: x [r]"), std::string::npos);
    // Emptied, the rules leave the store as it was.
    FrameCheck::saveRules(QString());
    EXPECT_EQ(Database::list_of_tags.dict().find("CHECK"), nullptr);
    Database::PASSWORD_ENABLE = 2;
    EXPECT_THROW(FrameCheck::saveRules("x = 1"), core::AccessError);
}

TEST_F(Check, TheEngineFileCarriesTheRulesAndItsRulesReplaceTheProjects) {
    Database::PASSWORD_ENABLE = 1;
    const QString engine = path("CORVANE/PROJECTS/P/P_ENGINE_V03_DUMMY.cve");
    // Without rules the engine file has no rules line.
    Database::exportEngine();
    EXPECT_FALSE(readAll(engine).contains("'CHECK'"));
    EXPECT_EQ(Database::list_of_tags.dict().find("CHECK"), nullptr);

    core::CheckRules::store("# engine rules");
    Database::exportEngine();
    EXPECT_TRUE(readAll(engine).contains("['CHECK', 'RULES', '# engine rules']\n"));
    core::CheckRules::store("# project rules");
    ASSERT_EQ(Database::importEngine(path("CORVANE/PROJECTS/P/P_ENGINE_V03.cve")),
              Database::ImportOutcome::Imported);
    EXPECT_EQ(core::CheckRules::text(), "# engine rules");
    EXPECT_EQ(Database::get_root_matrix({"CHECK"}).size(), 1u);
}

TEST_F(Check, ReportsInJsonAndJunit) {
    add({"DATA EDITS", "M1", "PUMP", "A_02_P_01", "POWER", "high"});
    Database::PASSWORD_ENABLE = 1;
    FrameCheck::Request request;
    request.rules = "@atto_rule\ndef fine(atto):\n    pass\n";
    const FrameCheck::Report report = FrameCheck::run(request);
    const QByteArray json = core::checkJson(report);
    EXPECT_TRUE(json.contains("\"rule\": \"mixed-kinds\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"value\": \"high\"")) << json.toStdString();
    // Where the value came from: the data edit.
    EXPECT_TRUE(
        json.contains("\"origin\": \"POWER = high \\u00b7 DEFAULT TABLE: 5.5 \\u00b7 then "
                      "DATA EDIT\"") ||
        json.contains("\"origin\": \"POWER = high \u00b7 DEFAULT TABLE: 5.5 \u00b7 then DATA "
                      "EDIT\""))
        << json.toStdString();
    const QByteArray xml = core::checkJunit(report, false);
    EXPECT_TRUE(xml.contains("<testcase classname=\"corvane.rules\" name=\"fine\"/>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<testcase classname=\"corvane.builtin\" name=\"mixed-kinds\">"));
    EXPECT_FALSE(xml.contains("<failure")) << xml.toStdString();
    EXPECT_TRUE(core::checkJunit(report, true).contains("<failure type=\"mixed-kinds\""));
}
