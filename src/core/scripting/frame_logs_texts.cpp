// The texts placed into run texts and debug files. Users run debug files on
// their own, so every character here is part of the interface.
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/scripting/run_text.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

namespace core {

namespace {

// Runs after the wrapped script: logs a failure of the ordinary exception
// family with the innermost frame's row and goes on with the run.
const char* const kTryTail[] = {
    " ",
    "try:",
    "    exec(compile(exec_string, \"<dynamic_call>\", \"exec\"))",
    "except Exception as err:",
    "    exc_type, exc_value, tb = helpersys.exc_info()",
    "    tb_info = helpertraceback.extract_tb(tb)",
    "    last_frame = tb_info[-1]",
    "    row = last_frame.lineno",
    "    method_name = last_frame.name",
    "    error_text = last_frame.line",
    "    if not error_text:",
    "        try:",
    "            lines = exec_string.splitlines()",
    "            if 0 < row <= len(lines):",
    "                error_text = lines[row-1]",
    "        except Exception:",
    "            print(f\"ERROR NOT FOUNDED\")",
    "    FrameLogs.AddLogError(err,row)",
    "    print(f\"Reason: {exc_value}\")",
    "    print(f\"Actual Error Line (Row {row}): {error_text.strip()}\")",
    "    print(f\"Inside Function: {method_name}\")",
};

// A plain Python FrameLogs, which lets a debug file run without the host: errors and the check
// point are printed. The imports supply the helpersys and helpertraceback that kTryTail uses.
const char* const kDummyHeader[] = {
    "    ",
    "import sys as helpersys",
    "import traceback as helpertraceback",
    "import linecache as helperlinecache    ",
    "",
    "class FrameLogs():",
    "",
    "    TEXT_EXEC = \"\"",
    "",
    "    CHECK_POINT = \"\"",
    "",
    "    @staticmethod",
    "    def AddLogOk():",
    "        pass",
    "",
    "    @staticmethod",
    "    def AddLogError(err, row):",
    "        print(FrameLogs.CHECK_POINT)",
    "        print(err)",
    "        ",
    "    @staticmethod",
    "    def addExceptText(row):",
    "        pass",
    "",
    "def addScript(a,b,d,g,t):",
    "    print(str([a,b,d,g,t]))",
    "",
    "",
};

}  // namespace

// Puts the script into the variable exec_string, which the tail then compiles and runs. The script
// begins right after the opening quotes, so row 1 of the compiled text is its own first line and
// the rows in a traceback need no offset.
QString FrameLogs::getTryText(const QString& text, const QString& check_point) {
    // The script becomes a triple-quoted literal: its own triple quotes are
    // escaped (and reach the script followed by one blank).
    QString escaped = text;
    escaped.replace(QStringLiteral("\"\"\""), QStringLiteral("\\\"\\\"\\\" "));
    QString out = QStringLiteral("\n");
    if (!check_point.isEmpty())
        out += checkPointLine(check_point).text();
    // Ends the check point's line, or stands for it when there is none, so a check point on one
    // line does not move exec_string from the third line.
    out += QLatin1Char('\n');
    // The blank before the closing quotes keeps a script that ends in a double quote from running
    // into them, which would close the literal one character early.
    out += QStringLiteral("exec_string = \"\"\"") + escaped + QStringLiteral(" \"\"\" \n");
    out += getTryTail();
    return out;
}

// The check point goes in as a value, so lines that differ only in it have the same shape code. No
// line break is written; the caller adds it.
FilledText checkPointLine(const QString& checkPoint) {
    FilledText out;
    out.addQuoted(u"FrameLogs.CHECK_POINT = \"", checkPoint, u"\" ");
    return out;
}

// Made on the first call and kept for the life of the process, so the reference stays valid. The
// tail is the same for every script because it reads exec_string, which must be assigned before
// it.
const QString& FrameLogs::getTryTail() {
    static const QString tail = [] {
        QString out;
        for (const char* line : kTryTail) {
            out += QLatin1String(line);
            out += QLatin1Char('\n');
        }
        return out;
    }();
    return tail;
}

QString FrameLogs::getTryTextWithAddlog(const QString& text) {
    // The empty first entry makes the text start on a new line. An empty script still splits into
    // one empty line.
    QStringList lines{QString(), QStringLiteral("try:")};
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(QLatin1Char('\t') + line);
    lines << QStringLiteral("\tFrameLogs.AddLogOk()") << QString()
          << QStringLiteral("except BaseException as err:")
          << QStringLiteral("    FrameLogs.AddLogError(err)");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString FrameLogs::getDummyHeader() {
    QStringList lines;
    for (const char* line : kDummyHeader)
        lines.push_back(QLatin1String(line));
    // No line break follows the last entry, so the two empty entries closing kDummyHeader are what
    // end its last statement and leave a blank line. The run text can then follow directly.
    return lines.join(QLatin1Char('\n'));
}

QString FrameLogs::withDummyHeader(const SharedText& runText) {
    QString out = getDummyHeader();
    out.reserve(out.size() + runText.size());
    // Parts are joined with nothing between them; each brings its own line breaks.
    for (const QString& part : runText.parts())
        out += part;
    return out;
}

void FrameLogs::generateDebugFile(const QString& file_name, const QString& type,
                                  const QString& text) {
    // The run text holds the project's scripts in clear.
    Generator::generateFile({Database::FOLDER_DEBUG, Database::PROJECT_FILE_NAME}, file_name, type,
                            text, FileAccess::OwnerOnly);
}

void FrameLogs::generateLogFile(const QString& file_name, const QStringList& list_of_folders) {
    // The caller's folders come last: for a list holding only A, the folders are LOGS, the
    // project's name, LOGS, A.
    QStringList folders{QStringLiteral("LOGS"), Database::PROJECT_FILE_NAME,
                        QStringLiteral("LOGS")};
    folders += list_of_folders;
    Generator::generateFile(folders, file_name, QStringLiteral(".log"), LOG_TEXT);
}

}  // namespace core
