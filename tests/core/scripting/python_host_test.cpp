#include "core/scripting/python_host.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using core::FrameLogs;
using core::PythonHost;
using core::ScriptEscape;

namespace {

class Scripts : public CoreFixture {
  protected:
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
    FrameLogs::ERROR_FOUND = true;
    const ScriptEscape e = run(FrameLogs::getTryText(script));
    EXPECT_FALSE(e.escaped) << e.errorRepr.toStdString();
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
    PythonHost::logEscape(exit3);
    EXPECT_TRUE(
        FrameLogs::LOG_TEXT.endsWith("<---ERROR--->Error: error=SystemExit(3), type(error)=<class "
                                     "'SystemExit'>, Row 2: sys.exit(3) \n"))
        << FrameLogs::LOG_TEXT.toStdString();
}

TEST_F(Scripts, NothingOutlivesARun) {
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
    FrameLogs::generateDebugFile("AUTOMAPPING_EXEC", ".py", FrameLogs::getDummyHeader() + runText);
    const QString file = path("CORVANE/DEBUG/P1/AUTOMAPPING_EXEC.py");
    ASSERT_TRUE(QFile::exists(file));
    QProcess python;
    python.start(QStringLiteral(CORVANE_PYTHON3), {file});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith("['M1', 'PUMP', 'T', 'SPEED', '10']\ninner\ndivision by zero\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Actual Error Line (Row 2): x = 1 / 0"));
    EXPECT_TRUE(out.endsWith("second script ran\n"));
}

TEST_F(Scripts, SectionsAndCachedCompilesGiveWhatTheWholeTextGives) {
    // Run texts of sections opened by a check point at the top level, as
    // the host writes them; the status rows show which parts ran.
    auto section = [](int n, const QString& body) {
        return QStringLiteral("FrameLogs.CHECK_POINT = \"S%1\"\n").arg(n) + body +
               QStringLiteral("FrameLogs.AddLogStatusText('ran %1')\n").arg(n);
    };
    const QString header = "X = 1\n\n";
    const QString wrappedError = FrameLogs::getTryText("y = 2\nz = y / 0", "DIVIDE");
    const QStringList texts = {
        // An error row from a wrapper in the third section.
        header + section(1, "") + section(2, "") + section(3, wrappedError),
        // A function of the first section fails when the third calls it.
        header + section(1, "def f():\n    return 1 / 0\n") + section(2, "") + section(3, "f()\n"),
        // A text that goes on into the next section.
        header + section(1, "s = '''a\n") + "FrameLogs.CHECK_POINT = 'x'\n'''\n" +
            section(2, "FrameLogs.AddLogStatusText(s)\n"),
        header + section(1, "if X == 2:\n    pass\n") + "else:\n    X = 3\n" +
            section(2, "FrameLogs.AddLogStatusText(str(X))\n"),
        // A syntax error in the last section: nothing runs.
        header + section(1, "") + section(2, "") + section(3, "def g(:\n    pass\n"),
        // A future import after the start is a syntax error of the whole.
        header + section(1, "") + section(2, "from __future__ import annotations\n"),
        // An escape at the top level ends the run there.
        header + section(1, "") + section(2, "raise KeyError('k')\n") + section(3, ""),
        // compile() from a script: the same text twice, and a broken one.
        header +
            section(1,
                    "c = compile('a = 1', '<dynamic_call>', 'exec')\n"
                    "exec(c)\n"
                    "FrameLogs.AddLogStatusText(str(a) + c.co_filename)\n") +
            section(2, FrameLogs::getTryText("exec(compile('a = (', '<dynamic_call>', 'exec'))",
                                             "BROKEN")),
    };
    auto outcome = [](const QString& text) {
        FrameLogs::ClearLog();
        const ScriptEscape e = PythonHost::run(text);
        return QStringList{FrameLogs::LOG_TEXT, QString::number(e.escaped), e.errorRepr, e.typeRepr,
                           QString::number(e.row)};
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        PythonHost::setCaches(false);
        const QStringList whole = outcome(text);
        PythonHost::setCaches(true);
        const QStringList first = outcome(text);
        const QStringList cached = outcome(text);
        EXPECT_EQ(first, whole);
        EXPECT_EQ(cached, whole);
    }
    // What the cases show, as a check that they test something.
    PythonHost::setCaches(true);
    EXPECT_EQ(outcome(texts[1])[2], "ZeroDivisionError('division by zero')");
    EXPECT_EQ(outcome(texts[4])[0], "");
    EXPECT_EQ(outcome(texts[4])[4], "8");
    EXPECT_EQ(outcome(texts[6]).mid(2), (QStringList{"KeyError('k')", "<class 'KeyError'>", "6"}));
    EXPECT_TRUE(outcome(texts[7])[0].contains("<---STATUS--->1<dynamic_call>\n"));
    // The same text compiled twice is compiled once.
    EXPECT_TRUE(outcome(header + "FrameLogs.AddLogStatusText(str(compile('b = 2', '<d>', "
                                 "'exec') is compile('b = 2', '<d>', 'exec')))\n")[0]
                    .contains("<---STATUS--->True\n"));
}
