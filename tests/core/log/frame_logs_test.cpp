/*
 * Pins down, character for character, the rows FrameLogs writes to its log and the Python text it
 * puts around a script. The first test fills static fields and then calls the row functions one
 * after another, so the order of the calls is the order of the expected rows. The wrapper and
 * header tests need no fixture, as they compare only returned strings. A changed space or line
 * break in these texts fails a test.
 */
#include "core/log/frame_logs.h"
#include "support/core_fixture.h"

using core::FrameLogs;

using FrameLogsRows = CoreFixture;

TEST_F(FrameLogsRows, RowsQuoteTheCheckPointAndTheRunText) {
    FrameLogs::ClearLog();
    FrameLogs::CHECK_POINT = "X";
    // Three lines, so rows 1 to 3 exist: an error at row 2 quotes "b", while row 4 finds no line.
    FrameLogs::TEXT_EXEC = "a\nb\nc";
    FrameLogs::AddHashTagRow();
    FrameLogs::AddLogOk();
    FrameLogs::AddLogSTATUS();
    FrameLogs::AddLogStatusText(core::Value(12));
    FrameLogs::AddLogError("E()", "<class 'E'>");
    FrameLogs::AddLogError("E()", "<class 'E'>", 2);
    FrameLogs::AddLogError("E()", "<class 'E'>", 4);  // beyond the text: no row part
    FrameLogs::addExceptText(3);
    // Rows 0 and 9 lie outside 1 to 3 and add nothing, so only the call for row 3 leaves a line,
    // "Row: c".
    FrameLogs::addExceptText(0);
    FrameLogs::addExceptText(9);
    EXPECT_EQ(FrameLogs::LOG_TEXT,
              QString(90, '#') +
                  "\n"
                  "<---OK--->X\n"
                  "<---STATUS--->X\n"
                  "<---STATUS--->12\n"
                  "<---ERROR--->Error Point at X\n"
                  "<---ERROR--->Error: error=E(), type(error)=<class 'E'>\n"
                  "<---ERROR--->Error Point at X\n"
                  "<---ERROR--->Error: error=E(), type(error)=<class 'E'>, Row 2: b \n"
                  "<---ERROR--->Error Point at X\n"
                  "<---ERROR--->Error: error=E(), type(error)=<class 'E'>\n"
                  "<---ERROR--->Row: c\n");
    EXPECT_TRUE(FrameLogs::ERROR_FOUND);
}

TEST_F(FrameLogsRows, StatusLineWithoutWindowDoesNothing) {
    context_.reset();  // nothing listens
    FrameLogs::DisplayLog("nobody sees this");
    SUCCEED();
}

TEST(RunTexts, ScriptWrapperCharacterForCharacter) {
    const QString tail =
        " \n"
        "try:\n"
        "    exec(compile(exec_string, \"<dynamic_call>\", \"exec\"))\n"
        "except Exception as err:\n"
        "    exc_type, exc_value, tb = helpersys.exc_info()\n"
        "    tb_info = helpertraceback.extract_tb(tb)\n"
        "    last_frame = tb_info[-1]\n"
        "    row = last_frame.lineno\n"
        "    method_name = last_frame.name\n"
        "    error_text = last_frame.line\n"
        "    if not error_text:\n"
        "        try:\n"
        "            lines = exec_string.splitlines()\n"
        "            if 0 < row <= len(lines):\n"
        "                error_text = lines[row-1]\n"
        "        except Exception:\n"
        "            print(f\"ERROR NOT FOUNDED\")\n"
        "    FrameLogs.AddLogError(err,row)\n"
        "    print(f\"Reason: {exc_value}\")\n"
        "    print(f\"Actual Error Line (Row {row}): {error_text.strip()}\")\n"
        "    print(f\"Inside Function: {method_name}\")\n";
    // With no check point given its line stays empty, hence the two line breaks at the start.
    EXPECT_EQ(FrameLogs::getTryText("x = 1"), "\n\nexec_string = \"\"\"x = 1 \"\"\" \n" + tail);
    // Each run of three quotes is escaped and gets a space after it, so it cannot close
    // exec_string early. The fourth quote at the end stays as it is; the space added before the
    // closing quotes keeps them apart.
    EXPECT_EQ(FrameLogs::getTryText("s = \"\"\"doc\"\"\"\"", "STEP 1"),
              "\nFrameLogs.CHECK_POINT = \"STEP 1\" \n"
              "exec_string = \"\"\"s = \\\"\\\"\\\" doc\\\"\\\"\\\" \" \"\"\" \n" +
                  tail);
}

TEST(RunTexts, ShortWrapperAndDebugHeader) {
    // AddLogOk stands last inside the try, so it is reached only if the script raised nothing.
    EXPECT_EQ(FrameLogs::getTryTextWithAddlog("a = 1\nb = 2"),
              "\ntry:\n\ta = 1\n\tb = 2\n\tFrameLogs.AddLogOk()\n\nexcept BaseException as err:\n"
              "    FrameLogs.AddLogError(err)\n");
    const QString header = FrameLogs::getDummyHeader();
    EXPECT_EQ(header.split('\n').size(), 28);
    // FrameLogs and addScript are defined here in plain Python, so a script put behind the header
    // can run outside the program and print its calls.
    EXPECT_EQ(header,
              "    \n"
              "import sys as helpersys\n"
              "import traceback as helpertraceback\n"
              "import linecache as helperlinecache    \n"
              "\n"
              "class FrameLogs():\n"
              "\n"
              "    TEXT_EXEC = \"\"\n"
              "\n"
              "    CHECK_POINT = \"\"\n"
              "\n"
              "    @staticmethod\n"
              "    def AddLogOk():\n"
              "        pass\n"
              "\n"
              "    @staticmethod\n"
              "    def AddLogError(err, row):\n"
              "        print(FrameLogs.CHECK_POINT)\n"
              "        print(err)\n"
              "        \n"
              "    @staticmethod\n"
              "    def addExceptText(row):\n"
              "        pass\n"
              "\n"
              "def addScript(a,b,d,g,t):\n"
              "    print(str([a,b,d,g,t]))\n"
              "\n");
}
