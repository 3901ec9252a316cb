/*
 * Runs Python text through PythonHost and checks what it leaves in the log, in the ScriptEscape
 * handed back and in the section counters. A failure takes one of two routes: text wrapped by
 * FrameLogs logs the error itself and the run goes on, while bare text ends the run and hands the
 * exception back with its repr, type and row. FrameLogs is static and scripts write to it, so
 * comparing the whole log needs it cleared first. Later tests build texts from sections, cuts and
 * wrapped scripts and want one outcome with caches or without.
 */
#include "core/scripting/python_host.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sys/stat.h>

using core::FrameLogs;
using core::PythonHost;
using core::ScriptEscape;

namespace {

// Log and error flag are static, so they are put back before each test; otherwise one test's log
// would show up in the next one's comparison.
class Scripts : public CoreFixture {
  protected:
    void SetUp() override {
        // The base set-up goes first, so that nothing it might log is left when the test body
        // starts.
        CoreFixture::SetUp();
        FrameLogs::ClearLog();
        FrameLogs::ERROR_FOUND = false;
    }
    // Without fns a script still has FrameLogs, but no host functions of its own to call.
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

// The wrapper holds the script as a string and compiles it while running, so broken syntax fails
// inside the wrapper's try and not when the run text is compiled. The plain statement after the
// wrapper must therefore still run. Unwrapped, the same kind of error would stop the whole text
// before its first line.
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
    // The docstring's triple quotes have to survive being put into the wrapper's own string; the
    // text comes back with a space in front. The count of 2 includes the argument of count()
    // itself, as the script is part of the text it searches; the other match comes from the
    // wrapper.
    const QString script =
        "def f():\n"
        "    \"\"\"Says hello.\"\"\"\n"
        "    return f.__doc__\n"
        "FrameLogs.AddLogStatusText(repr(f()))\n"
        "FrameLogs.CHECK_POINT = 'FROM SCRIPT'\n"
        "FrameLogs.ERROR_FOUND = 0\n"
        "FrameLogs.AddLogStatusText(FrameLogs.TEXT_EXEC.count('exec_string ='))";
    // Set to true because SetUp left it false: only then does the script's assignment of 0 show,
    // which must arrive here as a C++ false.
    FrameLogs::ERROR_FOUND = true;
    const ScriptEscape e = run(FrameLogs::getTryText(script));
    EXPECT_FALSE(e.escaped) << e.errorRepr.toStdString();
    EXPECT_EQ(FrameLogs::LOG_TEXT.toStdString(), "<---STATUS--->' Says hello.'\n<---STATUS--->2\n");
    EXPECT_EQ(FrameLogs::CHECK_POINT, "FROM SCRIPT");
    EXPECT_FALSE(FrameLogs::ERROR_FOUND);
    // Called from C++, this logs the check point that the script assigned, so both sides share one
    // value.
    FrameLogs::AddLogOk();
    EXPECT_TRUE(FrameLogs::LOG_TEXT.endsWith("<---OK--->FROM SCRIPT\n"));
}

// SystemExit derives from BaseException and not from Exception, so a wrapper catching just
// Exception would let it through. This wrapper takes its check point from FrameLogs and logs no
// row.
TEST_F(Scripts, ShortWrapperLogsOkOrCatchesEverything) {
    FrameLogs::CHECK_POINT = "C";
    EXPECT_FALSE(run(FrameLogs::getTryTextWithAddlog("a = 1\nb = a + 1")).escaped);
    EXPECT_EQ(FrameLogs::LOG_TEXT, "<---OK--->C\n");
    // ClearLog empties the log but leaves CHECK_POINT, so the second run still reports "C".
    FrameLogs::ClearLog();
    EXPECT_FALSE(run(FrameLogs::getTryTextWithAddlog("raise SystemExit(4)")).escaped);
    EXPECT_EQ(FrameLogs::LOG_TEXT,
              "<---ERROR--->Error Point at C\n<---ERROR--->Error: error=SystemExit(4), "
              "type(error)=<class "
              "'SystemExit'>\n");
}

// The texts here have no wrapper, so each exception reaches the host. Python's usual handling of
// SystemExit would end the process, and this one with it; the host must return it like any other
// exception. The short run after each case shows that no pending error or used-up recursion depth
// is left behind.
TEST_F(Scripts, EscapesAreHandedBackAndTheNextRunWorks) {
    struct Case {
        const char* text;
        const char* type;
    };
    // The list of 2 ** 62 items would need 2 ** 65 bytes with eight-byte pointers, more than can
    // be addressed, so Python raises MemoryError without first filling the machine's memory.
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
    // Nothing has run when compiling fails, so no script frame can give the row; it is the line
    // where the bracket was opened.
    const ScriptEscape syntax = run("a = 1\nb = (\n");
    EXPECT_EQ(syntax.row, 2);
    const ScriptEscape exit3 = run("import sys\nsys.exit(3)");
    EXPECT_EQ(exit3.errorRepr, "SystemExit(3)");
    EXPECT_EQ(exit3.row, 2);
    // Logs an escape in the wrapper's format, but with the real source line, since the row and the
    // text belong to the same run text. The log still holds the "ok" lines from the loop, hence
    // the comparison of its end.
    PythonHost::logEscape(exit3);
    EXPECT_TRUE(
        FrameLogs::LOG_TEXT.endsWith("<---ERROR--->Error: error=SystemExit(3), type(error)=<class "
                                     "'SystemExit'>, Row 2: sys.exit(3) \n"))
        << FrameLogs::LOG_TEXT.toStdString();
}

// The first run changes things that belong to the interpreter and not to its own globals: the
// recursion limit, the builtins and the attributes of FrameLogs. The next runs must find them as
// they were.
TEST_F(Scripts, NothingOutlivesARun) {
    // Deleting CHECK_POINT may or may not be allowed; the try accepts both, so the run has to end
    // without an escape either way.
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
    // The checks are Python asserts, so one that fails comes back as an escape and its repr is
    // printed below. The last assert fixes the names a script starts with; "sys" is among them
    // because this script imports it, and names with leading double underscores are left out.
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

// Arguments arrive as a list with keyword arguments apart in a dict, and a tuple turns into a
// list: ('t', 'u') is read back as ['t', 'u'].
TEST_F(Scripts, HostFunctionsTakeValues) {
    core::List calls;
    core::HostFunctions fns{{"addScript", [&](const core::List& args, const core::Dict& kwargs) {
                                 // Thrown before anything is recorded, so the call without
                                 // arguments adds nothing to calls.
                                 if (args.empty())
                                     throw core::HostError(core::HostError::Kind::Key, "no args");
                                 calls.push_back(core::Value::makeList(args));
                                 calls.push_back(core::Value::makeDict(kwargs));
                                 return core::Value();
                             }}};
    // Three calls, of which one is recorded: the second raises a KeyError that the script catches,
    // and the third fails because object() has no Value form. That TypeError comes before the host
    // function is entered, so calls stays at the two entries of the first call.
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

// Python's C code cannot pass on a C++ exception, so the host must turn each one into a Python
// exception at the call. The standard types map by their own class, and something that is no
// std::exception, such as the thrown 7, gets a fixed message.
TEST_F(Scripts, HostFailuresBecomeTheirPythonExceptions) {
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[] { throw core::HostError(core::HostError::Kind::Value, "v"); }, "ValueError('v')"},
        {[] { throw core::HostError(core::HostError::Kind::Type, "t"); }, "TypeError('t')"},
        {[] { throw std::out_of_range("o"); }, "IndexError('o')"},
        {[] { throw std::invalid_argument("i"); }, "ValueError('i')"},
        {[] { throw std::runtime_error("r"); }, "RuntimeError('r')"},
        {[] { throw 7; }, "RuntimeError('Caught an unknown exception!')"},
    };
    for (const auto& [fail, expected] : cases) {
        FrameLogs::ClearLog();
        const core::HostFunctions fns{{"host", [&fail](const core::List&, const core::Dict&) {
                                           fail();
                                           // Not reached, as each case throws; it gives the lambda
                                           // the Value result a host function needs.
                                           return core::Value();
                                       }}};
        // Catching BaseException sends an exception of the wrong type into the log, where the
        // comparison names it, and not out as an escape.
        const ScriptEscape e =
            run("try:\n"
                "    host(1, k=2)\n"
                "except BaseException as err:\n"
                "    FrameLogs.AddLogStatusText(repr(err))\n",
                fns);
        EXPECT_FALSE(e.escaped);
        EXPECT_EQ(FrameLogs::LOG_TEXT.toStdString(), "<---STATUS--->" + expected + "\n");
    }
}

TEST_F(Scripts, DebugFileRunsOnItsOwn) {
    // The project name is a folder of the debug path, so it has to be set before the file is
    // written.
    core::Database::PROJECT_FILE_NAME = "P1";
    // A host call, a wrapped script that fails and one that does not. In a separate Python process
    // there is no host, so the dummy header has to supply the names addScript and FrameLogs for
    // this to run.
    const QString runText =
        "addScript('M1', 'PUMP', 'T', 'SPEED', '10')\n" +
        FrameLogs::getTryText("FrameLogs.CHECK_POINT = 'inner'\nx = 1 / 0", "STEP") +
        FrameLogs::getTryText("print('second script ran')");
    FrameLogs::generateDebugFile("AUTOMAPPING_EXEC", ".py", FrameLogs::getDummyHeader() + runText);
    const QString file = path("CORVANE/DEBUG/P1/AUTOMAPPING_EXEC.py");
    ASSERT_TRUE(QFile::exists(file));
    QProcess python;
    python.start(QStringLiteral(CORVANE_PYTHON3), {file});
    // Waits up to a minute. The test stops here on a timeout, because output and exit code mean
    // nothing before the process has ended.
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script changes its check point before it fails, so "inner" is printed and not "STEP".
    EXPECT_TRUE(out.startsWith("['M1', 'PUMP', 'T', 'SPEED', '10']\ninner\ndivision by zero\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Actual Error Line (Row 2): x = 1 / 0"));
    EXPECT_TRUE(out.endsWith("second script ran\n"));
}

namespace {

// A run text as the host writes one: "§" opens a section (its check point
// line follows), "|" marks a cut, "@" wraps the rest of the part as a
// script (FrameLogs.getTryText, with the check point after a second "@"
// when there is one); any other part is plain text.
core::RunText runText(std::initializer_list<QString> parts) {
    core::RunText t;
    for (const QString& part : parts) {
        if (part.startsWith("§")) {
            // The section is opened before its text is added, so that it begins at the check point
            // line and not after it.
            t.startSection();
            t += part.mid(1);
        } else if (part.startsWith("|")) {
            t.cut();
            t += part.mid(1);
        } else if (part.startsWith("@")) {
            // For "@DIVIDE@y = 2" the second "@" is at 7, which gives the check point "DIVIDE"
            // (six characters from 1) and the script from 8. A script given without a check point
            // must not contain an "@", or the text before it would be taken as the name.
            const qsizetype second = part.indexOf("@", 1);
            t.appendWrapped(
                second < 0 ? FrameLogs::getTryText(part.mid(1))
                           : FrameLogs::getTryText(part.mid(second + 1), part.mid(1, second - 1)));
        } else {
            t += part;
        }
    }
    return t;
}

// The same text with a cut at every line start besides: pieces that do
// not compile alone, cuts inside strings and blocks.
core::RunText cutEverywhere(core::RunText t) {
    // t is a copy, so the caller's text keeps its own cuts. New positions go behind any already
    // there, without sorting or dropping repeats, and a final line break gives a cut at the very
    // end.
    const QString whole = t.text.toString();
    for (qsizetype at = 0; at < whole.size(); ++at) {
        // A "\r" directly before "\n" is passed over, so that the pair gives one cut after both:
        // "X = 1\r\nY" is cut at 7, not also at 6. At the end of the text mid() gives an empty
        // string, so nothing is read past it.
        if (whole[at] == '\n' || (whole[at] == '\r' && whole.mid(at + 1, 1) != "\n"))
            t.cuts.push_back(at + 1);
    }
    return t;
}

// What a run leaves: the log text, the escape and how far the sections went.
QStringList facts(const core::RunText& text) {
    FrameLogs::ClearLog();
    const ScriptEscape e = PythonHost::run(text);
    // The checks below pick these by index: 0 log, 1 escaped, 2 error repr, 3 type repr, 4 row, 5
    // sections. The counters are read here because the next run sets them anew.
    return QStringList{FrameLogs::LOG_TEXT,
                       QString::number(e.escaped),
                       e.errorRepr,
                       e.typeRepr,
                       QString::number(e.row),
                       QStringLiteral("%1 of %2")
                           .arg(core::RunProgress::sectionsDone.load())
                           .arg(core::RunProgress::sectionsTotal.load())};
}

// The same, printed readably when runs differ.
std::vector<std::string> outcome(const core::RunText& text) {
    std::vector<std::string> out;
    for (const QString& part : facts(text))
        out.push_back(part.toStdString());
    return out;
}

// A body must be empty or end in a line break, since the closing log call is put straight after
// it. "ran n" in the log then shows that section n got to its end.
QString sectionText(int n, const QString& body) {
    return QStringLiteral("§FrameLogs.CHECK_POINT = \"S%1\"\n").arg(n) + body +
           QStringLiteral("FrameLogs.AddLogStatusText('ran %1')\n").arg(n);
}

}  // namespace

// Runs each text with caches off for reference, then in five more ways that must give the same
// facts. Pieces are compiled apart, so whatever Python decides for a whole module, such as syntax
// errors, future flags or docstrings, could otherwise differ.
TEST_F(Scripts, PiecesAndCachesGiveWhatTheWholeTextGives) {
    // Two lines, so the first section after it starts on row 3; the rows expected below count on
    // that.
    const QString header = "X = 1\n\n";
    const auto s = sectionText;
    // The checks after the loop use positions in this list, so a new text belongs at the end. The
    // comment for 10 covers two texts, 10 and 11.
    const std::vector<core::RunText> texts = {
        // 0: an error row from a wrapper in the third section.
        runText({header, s(1, ""), s(2, ""), s(3, ""), "@DIVIDE@y = 2\nz = y / 0"}),
        // 1: a function of the first section fails when the third calls it.
        runText({header, s(1, "def f():\n    return 1 / 0\n"), s(2, ""), s(3, "f()\n")}),
        // 2: a string that goes on past a cut, and an else after one.
        runText({header, s(1, "s = '''a\n"), "|FrameLogs.CHECK_POINT = 'x'\n'''\n",
                 "§FrameLogs.CHECK_POINT = \"S2\"\nif X == 2:\n    pass\n", "|else:\n    X = 3\n",
                 s(3, "FrameLogs.AddLogStatusText(s + str(X))\n")}),
        // 3: a syntax error in the last section: nothing runs.
        runText({header, s(1, ""), s(2, ""), s(3, "def g(:\n    pass\n")}),
        // 4: a future import after the start is a syntax error of the whole.
        runText({header, s(1, ""), s(2, "from __future__ import annotations\n")}),
        // 5: one at the start holds for every piece and for compile().
        runText({"from __future__ import annotations\n", header,
                 s(1,
                   "def f(a: nowhere): pass\n"
                   "FrameLogs.AddLogStatusText(repr(f.__annotations__))\n"),
                 "@def g(b: nothing): pass\nFrameLogs.AddLogStatusText(repr(g.__annotations__))"}),
        // 6: an escape at the top level ends the run there.
        runText({header, s(1, ""), s(2, "raise KeyError('k')\n"), s(3, "")}),
        // 7: compile() from a script: the same text twice, and a broken one.
        runText({header,
                 s(1,
                   "c = compile('a = 1', '<dynamic_call>', 'exec')\n"
                   "exec(c)\n"
                   "FrameLogs.AddLogStatusText(str(a) + c.co_filename)\n"),
                 "@BROKEN@exec(compile('a = (', '<dynamic_call>', 'exec'))"}),
        // 8: lines that read like check points: in a string, a comment, a
        // function, a wrapped script's first line and its docstring.
        runText({"T = '''\nFrameLogs.CHECK_POINT = \"in a string\"\n'''\n",
                 "# FrameLogs.CHECK_POINT = \"in a comment\"\n",
                 "def f():\n    FrameLogs.CHECK_POINT = \"in a function\"\n",
                 s(1, "f()\nFrameLogs.AddLogOk()\n"),
                 "@FrameLogs.CHECK_POINT = \"first line of a script\"\n"
                 "def g():\n"
                 "    \"\"\"\nFrameLogs.CHECK_POINT = \"in a docstring\"\n\"\"\"\n"
                 "    return g.__doc__.count('CHECK')\n"
                 "FrameLogs.AddLogStatusText(str(g()) + FrameLogs.CHECK_POINT)",
                 s(2, "FrameLogs.AddLogStatusText(T.strip())\n")}),
        // 9: annotations after the first piece: __annotations__ from the start.
        runText({"FrameLogs.AddLogStatusText(str('__annotations__' in globals()))\n",
                 s(1, "x: int = 1\n")}),
        // 10: a global statement after the name was bound is an error of the
        // whole text; before it, none.
        runText({header, s(1, "global X\nX = 2\n")}),
        runText({"global Y\n", s(1, "Y = 3\nFrameLogs.AddLogStatusText(str(Y))\n")}),
        // 12: a coding declaration is read for the whole text.
        runText({"# -*- coding: latin-1 -*-\nA = '\u00e9'\n",
                 s(1, "FrameLogs.AddLogStatusText(repr(A) + repr('\u00e9'))\n")}),
        // 13: line breaks of every kind before a failure.
        runText({"X = 1\r\nY = 2\rZ = 3\n", s(1, "V = 4\r\n"), s(2, "raise ValueError('v')\n")}),
        // 14: a string never closed, with its line in the message.
        runText({header, s(1, ""), s(2, "t = '''never closed\n"), s(3, "")}),
        // 15: a string at a cut is no docstring.
        runText({"__doc__ = None\n", s(1, ""),
                 "|'not a docstring'\nFrameLogs.AddLogStatusText(str(__doc__))\n"}),
        // 16: an escape the script literal cannot hold breaks the whole text.
        runText({header, s(1, ""), "@BAD@x = '\\N{no such name}'", s(2, "")}),
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(
            QStringLiteral("case %1: %2").arg(i).arg(texts[i].text.toString()).toStdString());
        // The reference: no cache can have a share in this result.
        PythonHost::setCaches(false);
        const auto whole = outcome(texts[i]);
        PythonHost::setCaches(true);
        EXPECT_EQ(outcome(texts[i]), whole) << "first";
        EXPECT_EQ(outcome(texts[i]), whole) << "kept in memory";
        // Drops what is kept in memory but not what is on disk, so the next run has to read its
        // code back.
        PythonHost::clearCaches();
        EXPECT_EQ(outcome(texts[i]), whole) << "from disk";
        // Cutting inside strings and blocks yields pieces that do not compile alone; the run must
        // still behave as the whole text does.
        const core::RunText everywhere = cutEverywhere(texts[i]);
        EXPECT_EQ(outcome(everywhere), whole) << "cut at every line";
        EXPECT_EQ(outcome(everywhere), whole) << "cut at every line, kept";
    }
    // What the cases show, as a check that they test something.
    PythonHost::setCaches(true);
    EXPECT_EQ(facts(texts[1])[2], "ZeroDivisionError('division by zero')");
    // The string swallows the first section's log call, so "ran 1" appears as part of s and not as
    // an entry. X is 1, so the else after the cut is taken and sets it to 3.
    EXPECT_EQ(facts(texts[2])[0],
              "<---STATUS--->a\nFrameLogs.AddLogStatusText('ran 1')\nFrameLogs.CHECK_POINT = 'x'\n"
              "3\n<---STATUS--->ran 3\n");
    // The first two sections are sound, yet the log is empty: an error anywhere must be found
    // before the first piece runs. Row 8 is two header lines, two for each of those sections, the
    // check point line and then the def.
    EXPECT_EQ(facts(texts[3]).mid(0, 1), QStringList{""});
    EXPECT_EQ(facts(texts[3])[4], "8");
    // "nothing" is never defined, so it can come out as a string only when the future import also
    // reaches the compile() in the wrapper.
    EXPECT_TRUE(facts(texts[5])[0].contains("<---STATUS--->{'b': 'nothing'}\n"));
    // The section that fails is counted too, which gives 2 of 3. Row 6 is the line after the
    // second section's check point on row 5.
    EXPECT_EQ(facts(texts[6]).mid(2),
              (QStringList{"KeyError('k')", "<class 'KeyError'>", "6", "2 of 3"}));
    EXPECT_TRUE(facts(texts[7])[0].contains("<---STATUS--->1<dynamic_call>\n"));
    // Lines that merely look like check points open no section, so the total stays at 2. The call
    // of f() does set the check point, which is why the OK entry reads "in a function".
    EXPECT_EQ(facts(texts[8]),
              (QStringList{"<---OK--->in a function\n<---STATUS--->ran 1\n"
                           "<---STATUS--->1first line of a script\n"
                           "<---STATUS--->FrameLogs.CHECK_POINT = \"in a string\"\n"
                           "<---STATUS--->ran 2\n",
                           "0", "", "", "0", "2 of 2"}));
    // An annotation anywhere in a module makes Python create __annotations__ at its start, so the
    // first piece must see the name although the annotation comes in a later one.
    EXPECT_TRUE(facts(texts[9])[0].startsWith("<---STATUS--->True\n"));
    EXPECT_EQ(facts(texts[10])[3], "<class 'SyntaxError'>");
    EXPECT_TRUE(facts(texts[11])[0].startsWith("<---STATUS--->3\n"));
    // The two UTF-8 bytes of the letter are read as two Latin-1 characters, in the section as well
    // as in the piece that holds the declaration.
    EXPECT_TRUE(facts(texts[12])[0].startsWith("<---STATUS--->'\u00c3\u00a9''\u00c3\u00a9'\n"));
    // "\r\n", "\r" and "\n" each end one line: three lines at the start, three in the first
    // section and the check point on 7 put the raise on row 8.
    EXPECT_EQ(facts(texts[13]).mid(4), (QStringList{"8", "2 of 2"}));
    EXPECT_TRUE(facts(texts[14])[2].contains("unterminated triple-quoted string literal"));
    // Compiled as a module of its own, the piece would make its leading string the __doc__; it has
    // to stay None.
    EXPECT_TRUE(facts(texts[15])[0].endsWith("<---STATUS--->None\n"));
    EXPECT_TRUE(facts(texts[16])[2].contains("unicode error"));
    // The same text compiled twice is compiled once.
    EXPECT_TRUE(facts(runText({header,
                               "FrameLogs.AddLogStatusText(str(compile('b = 2', '<d>', "
                               "'exec') is compile('b = 2', '<d>', 'exec')))\n"}))[0]
                    .contains("<---STATUS--->True\n"));
}

TEST_F(Scripts, CallerLinesOfLongScripts) {
    // A script long enough that its code gets a table of lines; the host
    // function asks for the lines on every call.
    QString script = "def deep():\n    probe()\n";
    for (int i = 3; i <= 3000; ++i)
        script += i % 500 == 0 ? QStringLiteral("probe()\n") : QStringLiteral("x = %1\n").arg(i);
    script += "deep()";
    core::List seen;
    const core::HostFunctions probe{{"probe", [&seen](const core::List&, const core::Dict&) {
                                         const auto [outer, inner] = PythonHost::callerLines();
                                         seen.push_back(core::Value::makeList({outer, inner}));
                                         return core::Value();
                                     }}};
    const core::RunText text = runText({"A = 1\n", sectionText(1, ""), "@" + script});
    // The wrapper's line that runs the script, in the run text.
    const QString whole = text.text.toString();
    // Counts the line breaks before the match and adds one. The text has a single wrapper, so the
    // first match is the right one.
    const long long execLine =
        whole.left(whole.indexOf("    exec(compile(exec_string")).count('\n') + 1;
    QStringList expected;
    for (int i = 500; i <= 3000; i += 500)
        expected << QStringLiteral("[%1, %2]").arg(execLine).arg(i);
    // The inner line is that of the innermost script frame, so the last call gives 2 and not 3001.
    expected << QStringLiteral("[%1, 2]").arg(execLine);
    // Without caches, then twice with them, so that both a first run and a repeated one have to
    // give right lines.
    for (const bool caches : {false, true, true}) {
        PythonHost::setCaches(caches);
        seen.clear();
        EXPECT_FALSE(PythonHost::run(text, probe).escaped);
        QStringList lines;
        for (const core::Value& v : seen)
            lines << core::writeLiteral(v);
        EXPECT_EQ(lines, expected) << "caches " << caches;
    }
    // The switch outlives the test and this fixture does not put it back, so it is done here.
    PythonHost::setCaches(true);
}
