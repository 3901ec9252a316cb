// corvane-batch check and explain as a build pipeline runs them: exit
// statuses, the three report formats read back by Python's own parsers,
// and explain on a machine whose mapping went wrong.
#include "app/batch.h"
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/store/database.h"
#include "support/core_fixture.h"

#include <QDirIterator>
#include <QProcess>

#include <sstream>

namespace {

struct BatchRun {
    int code;
    std::string out;
    std::string err;
};

// Plant: machine M1 with the pumps A_01_P_01 and A_02_P_01, POWER from the
// default table, the setting SUPPLY set; `extra` adds kinds (", 'KIND':
// [records]"), `defaults` replaces the DEFAULT DATA records.
QByteArray plant(const char* extra = "",
                 const char* defaults = "['DEFAULT DATA', 'PUMP', 'TABLE', {'POWER': '5.5'}]") {
    return QByteArray(
               "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
               "'FILE_NAME', 'Plant']], "
               "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'DATA', "
               "'POWER'], ['ADD', 'SETTINGS', 'SUPPLY']], "
               "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}], ['MACHINES', 'M1', "
               "'PUMP', 'A_02_P_01', {}]], "
               "'MACHINE SETTINGS': [['MACHINE SETTINGS', 'M1', 'SUPPLY', '400']], "
               "'DEFAULT DATA': [") +
           defaults + "]" + extra + "}";
}

class CheckCommand : public CoreFixture {
  protected:
    BatchRun run(const QStringList& args) {
        std::istringstream in;
        std::ostringstream out, err;
        const int code = app::runBatch(args, in, out, err);
        return {code, out.str(), err.str()};
    }

    // At an access level: a code of that level in a code file.
    BatchRun runAt(int level, const QStringList& args) {
        const QString code = QStringLiteral("code of level %1").arg(level);
        if (!core::Configuration::codeMatches(level, core::Database::filterConstantName(code)))
            core::Configuration::setCode(level, code);
        const QString file = path(QStringLiteral("level%1.txt").arg(level));
        writeAll(file, code.toUtf8());
        return run(QStringList{"--code-file", file, "--workspace", path("ws")} + args);
    }

    QString project(const QByteArray& literal, const QString& name = "Plant") {
        const QString file = path("in/" + name + ".cvp");
        writeAll(file, core::Generator::encodeBytes(literal));
        return file;
    }

    // What Python's own parser reads in a report: the test cases with their
    // failures (JUnit), or the findings' fields (JSON).
    static std::string python(const char* program, const std::string& input) {
        QProcess p;
        p.start(CORVANE_PYTHON3, {"-c", program});
        p.write(QByteArray::fromStdString(input));
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    }
};

const char* const kReadJunit = R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.read())
print(root.tag, root.get("tests"), root.get("failures"))
for suite in root:
    for case in suite:
        failure = case.find("failure")
        print(suite.get("name"), case.get("classname"), case.get("name"),
              "FAILED" if failure is not None else "passed",
              (failure.text or "").replace("\n", " | ") if failure is not None else "")
)PY";

const char* const kReadJson = R"PY(
import json, sys
report = json.load(sys.stdin)
print(report["summary"])
for f in report["findings"]:
    print(f["severity"], f["rule"], f["machine"], f["tag"], f["member"], f["value"], f["line"])
)PY";

}  // namespace

TEST_F(CheckCommand, ExitStatusSaysWhetherTheProjectPassed) {
    const QString clean = project(plant());
    const BatchRun passed = runAt(4, {"check", clean});
    EXPECT_EQ(passed.code, 0) << passed.err;
    EXPECT_EQ(passed.out, "0 errors, 0 warnings, 0 notes\n");

    const QString orphan = project(
        plant(", 'DATA EDITS': [['DATA EDITS', 'M1', 'PUMP', 'A_03_P_01', 'POWER', '7.5']]"),
        "Orphan");
    const BatchRun failed = runAt(4, {"check", orphan});
    EXPECT_EQ(failed.code, app::kExitFindings) << failed.err;
    EXPECT_EQ(failed.out,
              "ERROR M1 > A_03_P_01 > POWER: the data edit POWER = '7.5' is for A_03_P_01, which "
              "is not on machine M1: it is kept and never applied [orphan-data-edit]\n"
              "1 error, 0 warnings, 0 notes\n");

    // A warning fails only a strict check.
    const QString unset =
        project(QByteArray(plant()).replace("'SUPPLY', '400'", "'SUPPLY', 'NA'"), "Unset");
    EXPECT_EQ(runAt(4, {"check", unset}).code, 0);
    EXPECT_EQ(runAt(4, {"--strict", "check", unset}).code, app::kExitFindings);
    // Mapping error rows are findings, not the exit status 3 of other commands.
    const QString failing =
        project(plant("", "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', '1/0']"), "Failing");
    const BatchRun mapping = runAt(4, {"--strict", "check", failing});
    EXPECT_EQ(mapping.code, app::kExitFindings);
    EXPECT_NE(mapping.out.find("ERROR M1: the ALL script failed: error=ZeroDivisionError("),
              std::string::npos)
        << mapping.out;

    // Could not run: 2, whatever the project holds; the level: 5.
    EXPECT_EQ(runAt(4, {"check", path("in/none.cvp")}).code, app::kExitCheckTrouble);
    const BatchRun unknown = runAt(4, {"check", clean, "--machine", "M9"});
    EXPECT_EQ(unknown.code, app::kExitCheckTrouble);
    EXPECT_NE(unknown.err.find("NO MACHINE NAMED M9"), std::string::npos) << unknown.err;
    EXPECT_EQ(runAt(4, {"check", clean, "--format", "xml"}).code, app::kExitUsage);
    EXPECT_EQ(run({"--workspace", path("ws"), "check", clean}).code, app::kExitAccess);
    EXPECT_EQ(runAt(4, {"check", clean, "--rules", path("rules.py")}).code, app::kExitAccess);
    EXPECT_EQ(runAt(1, {"check", clean, "--rules", path("none.py")}).code, app::kExitCheckTrouble);
}

TEST_F(CheckCommand, JunitAndJsonReadBackByPythonsParsers) {
    const QString file = project(
        plant(", 'DATA EDITS': [['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'POWER', 'high'], "
              "['DATA EDITS', 'M1', 'PUMP', 'A_01_P_01', 'LEVEL', '3']]"));
    writeAll(path("rules.py"),
             "@atto_rule('PUMP')\n"
             "def power_set(atto):\n"
             "    if atto.data['POWER'] == NA:\n"
             "        return error('no power', 'POWER')\n"
             "\n"
             "@project_rule\n"
             "def broken(project):\n"
             "    return project.missing\n");
    const QStringList args{"check", file, "--rules", path("rules.py"), "--format"};
    const BatchRun junit = runAt(1, args + QStringList{"junit"});
    EXPECT_EQ(junit.code, app::kExitFindings) << junit.err;
    const std::string cases = python(kReadJunit, junit.out);
    EXPECT_NE(cases.find("testsuites 13 2\n"), std::string::npos) << cases;
    EXPECT_NE(cases.find("built-in checks corvane.builtin orphan-data-edit FAILED ERROR M1 > "
                         "A_01_P_01 > LEVEL: the data edit LEVEL = '3' sets LEVEL, which is not a "
                         "data member: it is kept and never applied [orphan-data-edit]\n"),
              std::string::npos)
        << cases;
    // A warning is a passing case unless strict.
    EXPECT_NE(cases.find("built-in checks corvane.builtin mixed-kinds passed"), std::string::npos)
        << cases;
    EXPECT_NE(cases.find("rules corvane.rules power_set passed"), std::string::npos) << cases;
    EXPECT_NE(cases.find("rules corvane.rules broken FAILED ERROR PROJECT: rule broken raised "
                         "AttributeError: 'Project' object has no attribute 'missing' (line 8) "
                         "[broken]"),
              std::string::npos)
        << cases;
    const std::string strict =
        python(kReadJunit, runAt(1, QStringList{"--strict"} + args + QStringList{"junit"}).out);
    EXPECT_NE(strict.find("testsuites 13 3\n"), std::string::npos) << strict;
    EXPECT_NE(strict.find("corvane.builtin mixed-kinds FAILED"), std::string::npos) << strict;

    const BatchRun json = runAt(1, args + QStringList{"json"});
    EXPECT_EQ(python(kReadJson, json.out),
              "{'errors': 2, 'notes': 0, 'warnings': 1}\n"
              "error broken None None None None 8\n"
              "error orphan-data-edit M1 A_01_P_01 LEVEL 3 None\n"
              "warning mixed-kinds M1 A_02_P_01 POWER high None\n");
}

TEST_F(CheckCommand, RulesStopAtTheTimeoutAsMappingsDo) {
    const QString file = project(plant());
    writeAll(path("loop.py"),
             "@project_rule\ndef forever(project):\n    while True:\n        pass\n");
    const BatchRun r = runAt(1, {"--timeout", "1", "check", file, "--rules", path("loop.py")});
    EXPECT_EQ(r.code, app::kExitTimeout) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(CheckCommand, ExplainShowsTheChainAndTheErrorRowsThatTouchedTheAtto) {
    const QString file =
        project(plant(", 'DATA EDITS': [['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'POWER', '7.5']]")
                    .replace("{'POWER': '5.5'}", "{'POWER': '[5.5][tag_unit_number]'}"));
    const QStringList args{"explain", file, "--machine", "M1", "--tag"};
    // The first pump's entry fails (index 1 of a list of one), the second's
    // is edited over.
    const BatchRun first = runAt(4, args + QStringList{"A_01_P_01"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out,
              "COMPONENT_ID = 0\n"
              "SUBSYSTEM_ID = 1\n"
              "POWER = NA\n"
              "ERROR ROWS OF M1 THAT TOUCHED A_01_P_01:\n"
              "<---STATUS--->Error Mapping: PUMP -> POWER -> A_01_P_01\n");
    const BatchRun second = runAt(4, args + QStringList{"A_02_P_01"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out,
              "COMPONENT_ID = 1\n"
              "SUBSYSTEM_ID = 2\n"
              "POWER = 7.5 \u00b7 DATA EDIT\n"
              "ERROR ROWS OF M1 THAT TOUCHED A_02_P_01:\n"
              "<---STATUS--->Error Mapping: PUMP -> POWER -> A_02_P_01\n");

    // An ALL script that fails may touch every atto; --strict fails on it.
    const QString all =
        project(plant("", "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'x = 1\\nboom()']"), "All");
    const BatchRun allRun = runAt(4, {"explain", all, "--machine", "M1", "--tag", "A_01_P_01"});
    EXPECT_EQ(allRun.code, 0) << allRun.err;
    EXPECT_NE(allRun.out.find("ERROR ROWS OF M1 THAT TOUCHED A_01_P_01:\n"
                              "<---ERROR--->Error Point at TABLE SCRIPT - ALL \n"
                              "<---ERROR--->Error: error=NameError(\"name 'boom' is not "
                              "defined\")"),
              std::string::npos)
        << allRun.out;
    EXPECT_EQ(runAt(4, {"--strict", "explain", all, "--machine", "M1", "--tag", "A_01_P_01"}).code,
              app::kExitErrorRows);
}

TEST_F(CheckCommand, TheGuidesRulesGiveTheFindingsItShows) {
    const QString source = QStringLiteral(CORVANE_TEST_DATA "/../..");
    const QString guide = QString::fromUtf8(readAll(source + "/docs/user-guide.md"));
    const QString section = guide.mid(guide.indexOf("## 9. Checking a project"));
    auto block = [&section](const QString& fence) {
        const qsizetype start = section.indexOf(fence);
        const qsizetype end = section.indexOf("\n```", start);
        return start < 0 || end < 0
                   ? QString()
                   : section.mid(start + fence.size(), end - start - fence.size() + 1);
    };
    const QString rules = block("```python\n");
    const QString findings = block("```text\n");
    ASSERT_FALSE(rules.isEmpty());
    ASSERT_FALSE(findings.isEmpty());

    // The demonstration workspace with its installation settings.
    const QString demo = path("demo");
    const QString from = source + "/examples/demo";
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        writeAll(demo + file.mid(from.size()), readAll(file));
    }
    qputenv("CORVANE_CONFIG", (demo + "/corvane-demo.ini").toUtf8());
    writeAll(path("demo-code"), "demo engineer");
    writeAll(path("demo-rules.py"), rules.toUtf8());
    const BatchRun r =
        run({"--code-file", path("demo-code"), "--workspace", demo, "check",
             demo + "/CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp", "--rules", path("demo-rules.py")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, findings.toStdString());
}
