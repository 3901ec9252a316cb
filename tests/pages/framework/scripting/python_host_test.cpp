/*
 * Runs small Python scripts through PythonHost and checks two results: the ScriptEscape, which
 * reports an exception that leaves the text, and the FrameLogs statics, which scripts read and
 * write as a Python object. Text wrapped by getTryText or getTryTextWithAddlog catches its own
 * failures, so they show up in the log, while bare text lets them escape. The last test instead
 * writes a debug file and runs it in a separate Python process.
 */
#include "pages/framework/scripting/python_host.h"
#include "database/database.h"
#include "database/value_literal.h"
#include "pages/framework/frame_logs.h"
#include "support/core_fixture.h"

#include <QProcess>

using core::FrameLogs;
using core::PythonHost;
using core::ScriptEscape;

namespace {

class Scripts : public CoreFixture {
  protected:
    // The log and the error flag are statics that would carry over from an earlier test in the
    // same process. CHECK_POINT is not reset here, so a test that relies on it sets it first.
    void SetUp() override {
        CoreFixture::SetUp();
        FrameLogs::ClearLog();
        FrameLogs::ERROR_FOUND = false;
    }
    static ScriptEscape run(const QString& text, const core::HostFunctions& fns = {}) {
        return PythonHost::run(text, fns);
    }
};

}  // namespace

// The wrapper catches the error, so nothing escapes and ERROR_FOUND is the only flag of failure.
// The row number counts lines of the inner script, but the text after it is looked up in the whole
// run text, hence a blank after "Row 1:".
TEST_F(Scripts, WrappedFailureOnFirstLineGivesRowOne) {
    const ScriptEscape e = run(FrameLogs::getTryText("x = 1 / 0\ny = 2", "DIVIDE"));
    EXPECT_FALSE(e.escaped) << e.errorRepr.toStdString();
    EXPECT_TRUE(FrameLogs::ERROR_FOUND);
    // Row 1 of the run text is the wrapper's empty first line.
    EXPECT_EQ(FrameLogs::LOG_TEXT,
              "<---ERROR--->Error Point at DIVIDE\n"
              "<---ERROR--->Error: error=ZeroDivisionError('division by zero'), "
              "type(error)=<class 'ZeroDivisionError'>, Row 1:  \n");
}

// The wrapper holds the script as a string that is compiled while the run is under way, so a
// syntax error is an ordinary exception there. Pasted in bare, it would stop the whole text from
// compiling and the "after" line would not run.
TEST_F(Scripts, SyntaxErrorIsCaughtAndTheRunGoesOn) {
    const QString text =
        FrameLogs::getTryText("def broken(:\n    pass") + "FrameLogs.AddLogStatusText('after')\n";
    const ScriptEscape e = run(text);
    EXPECT_FALSE(e.escaped);
    EXPECT_TRUE(FrameLogs::LOG_TEXT.contains("type(error)=<class 'SyntaxError'>"));
    EXPECT_TRUE(FrameLogs::LOG_TEXT.endsWith("<---STATUS--->after\n"))
        << FrameLogs::LOG_TEXT.toStdString();
}

TEST_F(Scripts, DocstringsAndCheckPointsFromScripts) {
    const QString script =
        "def f():\n"
        "    \"\"\"Says hello.\"\"\"\n"
        "    return f.__doc__\n"
        "FrameLogs.AddLogStatusText(repr(f()))\n"
        "FrameLogs.CHECK_POINT = 'FROM SCRIPT'\n"
        "FrameLogs.ERROR_FOUND = 0\n"
        "FrameLogs.AddLogStatusText(FrameLogs.TEXT_EXEC.count('exec_string ='))";
    // Starts as true so that the script's assignment of 0 has something to change; the integer
    // must arrive in C++ as false.
    FrameLogs::ERROR_FOUND = true;
    const ScriptEscape e = run(FrameLogs::getTryText(script));
    EXPECT_FALSE(e.escaped) << e.errorRepr.toStdString();
    // The docstring comes back with a leading space the script did not write, so wrapping does not
    // keep it exactly. The count is 2 because the wrapper assigns exec_string once and the
    // script's own argument to count() contains the same words.
    EXPECT_EQ(FrameLogs::LOG_TEXT.toStdString(), "<---STATUS--->' Says hello.'\n<---STATUS--->2\n");
    EXPECT_EQ(FrameLogs::CHECK_POINT, "FROM SCRIPT");
    EXPECT_FALSE(FrameLogs::ERROR_FOUND);
    FrameLogs::AddLogOk();
    EXPECT_TRUE(FrameLogs::LOG_TEXT.endsWith("<---OK--->FROM SCRIPT\n"));
}

TEST_F(Scripts, ShortWrapperLogsOkOrCatchesEverything) {
    FrameLogs::CHECK_POINT = "C";
    EXPECT_FALSE(run(FrameLogs::getTryTextWithAddlog("a = 1\nb = a + 1")).escaped);
    EXPECT_EQ(FrameLogs::LOG_TEXT, "<---OK--->C\n");
    FrameLogs::ClearLog();
    // SystemExit does not derive from Exception, so the wrapper must catch more than that class.
    // Its message carries no row, unlike the one from getTryText.
    EXPECT_FALSE(run(FrameLogs::getTryTextWithAddlog("raise SystemExit(4)")).escaped);
    EXPECT_EQ(FrameLogs::LOG_TEXT,
              "<---ERROR--->Error Point at C\n<---ERROR--->Error: error=SystemExit(4), "
              "type(error)=<class "
              "'SystemExit'>\n");
}

TEST_F(Scripts, EscapesAreHandedBackAndTheNextRunWorks) {
    struct Case {
        const char* text;
        const char* type;
    };
    // SystemExit must come back as a result and not end the test process. The list of 2 ** 62
    // items would take 2 ** 65 bytes at 8 bytes a pointer, so it fails at once without using up
    // memory.
    const Case cases[] = {
        {"raise SystemExit", "<class 'SystemExit'>"},
        {"import sys\nsys.exit(3)", "<class 'SystemExit'>"},
        {"raise KeyboardInterrupt", "<class 'KeyboardInterrupt'>"},
        {"raise GeneratorExit", "<class 'GeneratorExit'>"},
        {"def f():\n    return f()\nf()", "<class 'RecursionError'>"},
        {"x = [0] * (2 ** 62)", "<class 'MemoryError'>"},
        {"this is not = python", "<class 'SyntaxError'>"},
        {"FrameLogs.nothing_here()", "<class 'AttributeError'>"},
    };
    for (const Case& c : cases) {
        const ScriptEscape e = run(c.text);
        EXPECT_TRUE(e.escaped) << c.text;
        EXPECT_EQ(e.typeRepr, c.type) << c.text;
        EXPECT_FALSE(run("FrameLogs.AddLogStatusText('ok')").escaped) << "after " << c.text;
    }
    const ScriptEscape syntax = run("a = 1\nb = (\n");
    EXPECT_EQ(syntax.row, 2);
    const ScriptEscape exit3 = run("import sys\nsys.exit(3)");
    EXPECT_EQ(exit3.errorRepr, "SystemExit(3)");
    EXPECT_EQ(exit3.row, 2);
    // This text ran unwrapped, so row 2 of the run text is the script's own second line and the
    // log can quote it.
    PythonHost::logEscape(exit3);
    EXPECT_TRUE(
        FrameLogs::LOG_TEXT.endsWith("<---ERROR--->Error: error=SystemExit(3), type(error)=<class "
                                     "'SystemExit'>, Row 2: sys.exit(3) \n"))
        << FrameLogs::LOG_TEXT.toStdString();
}

TEST_F(Scripts, NothingOutlivesARun) {
    // Spoils globals, the recursion limit, the FrameLogs object and builtins in one run. The try
    // lets the script go on whether or not CHECK_POINT can be deleted.
    EXPECT_FALSE(run("leaked = 1\n"
                     "import sys\n"
                     "sys.setrecursionlimit(50)\n"
                     "FrameLogs.AddLogOk = None\n"
                     "FrameLogs.extra = 1\n"
                     "import builtins\n"
                     "builtins.print = None\n"
                     "del builtins.len\n"
                     "builtins.planted = 1\n"
                     "try:\n"
                     "    del FrameLogs.CHECK_POINT\n"
                     "except AttributeError:\n"
                     "    pass\n")
                     .escaped);
    const ScriptEscape e = run("leaked");
    EXPECT_TRUE(e.escaped);
    EXPECT_EQ(e.typeRepr, "<class 'NameError'>");
    // The checks are Python asserts, so a failed one escapes and is printed through errorRepr. Of
    // the expected global names, sys comes from this script's own import and the other four are
    // there from the start.
    const ScriptEscape fine =
        run("import sys\n"
            "assert sys.getrecursionlimit() > 50\n"
            "assert not hasattr(FrameLogs, 'extra')\n"
            "print(len('builtins are back'))\n"
            "assert 'planted' not in dir(__builtins__)\n"
            "FrameLogs.CHECK_POINT = 'still here'\n"
            "FrameLogs.AddLogOk()\n"
            "assert sorted(k for k in globals() if not k.startswith('__')) == "
            "['FrameLogs', 'helperlinecache', 'helpersys', 'helpertraceback', 'sys']\n");
    EXPECT_FALSE(fine.escaped) << fine.errorRepr.toStdString();
    EXPECT_TRUE(FrameLogs::LOG_TEXT.endsWith("<---OK--->still here\n"));
}

TEST_F(Scripts, HostFunctionsTakeValues) {
    core::List calls;
    core::HostFunctions fns{{"addScript", [&](const core::List& args, const core::Dict& kwargs) {
                                 // A HostError of kind Key thrown in C++ reaches the script as a
                                 // KeyError that it can catch.
                                 if (args.empty())
                                     throw core::HostError(core::HostError::Kind::Key, "no args");
                                 calls.push_back(core::Value::makeList(args));
                                 calls.push_back(core::Value::makeDict(kwargs));
                                 return core::Value();
                             }}};
    const ScriptEscape e =
        run("addScript('M1', 2, 2.5, [True, None], {'k': ('t', 'u')}, system='B')\n"
            "try:\n"
            "    addScript()\n"
            "except KeyError as k:\n"
            "    FrameLogs.AddLogStatusText(repr(k))\n"
            "addScript(object())",
            fns);
    EXPECT_TRUE(e.escaped);
    EXPECT_EQ(e.typeRepr, "<class 'TypeError'>");
    // One recorded call gives two entries, its positional and its keyword arguments. The empty
    // call throws before recording, and object() has no Value form, so that call fails before the
    // function is entered. The tuple in the first call arrives as a list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(core::writeLiteral(calls[0]), "['M1', 2, 2.5, [True, None], {'k': ['t', 'u']}]");
    EXPECT_EQ(core::writeLiteral(calls[1]), "{'system': 'B'}");
    EXPECT_EQ(FrameLogs::LOG_TEXT.toStdString(), "<---STATUS--->KeyError('no args')\n");
}

TEST_F(Scripts, DebugFileRunsOnItsOwn) {
    core::Database::PROJECT_FILE_NAME = "P1";
    const QString runText =
        "addScript('M1', 'PUMP', 'T', 'SPEED', '10')\n" +
        FrameLogs::getTryText("FrameLogs.CHECK_POINT = 'inner'\nx = 1 / 0", "STEP") +
        FrameLogs::getTryText("print('second script ran')");
    // The header defines addScript and FrameLogs in plain Python, so the file needs no host.
    // PROJECT_FILE_NAME, set above, names the folder under DEBUG.
    FrameLogs::generateDebugFile("AUTOMAPPING_EXEC", ".py", FrameLogs::getDummyHeader() + runText);
    const QString file = path("CORVANE/DEBUG/P1/AUTOMAPPING_EXEC.py");
    ASSERT_TRUE(QFile::exists(file));
    QProcess python;
    python.start(QStringLiteral(CORVANE_PYTHON3), {file});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The output shows "inner" and not "STEP": a check point set by the script replaces the label
    // passed to getTryText.
    EXPECT_TRUE(out.startsWith("['M1', 'PUMP', 'T', 'SPEED', '10']\ninner\ndivision by zero\n"))
        << out.toStdString();
    // Row 2 is counted within the failing step, not within the file, and is quoted from that
    // step's own text.
    EXPECT_TRUE(out.contains("Actual Error Line (Row 2): x = 1 / 0"));
    EXPECT_TRUE(out.endsWith("second script ran\n"));
}
