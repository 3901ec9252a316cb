#pragma once

#include "core/log/shared_text.h"
#include "core/store/value.h"

#include <QString>

#include <exception>

namespace core {

// The log object: the status line (delivered through Notifier), the run log
// that mapping and generation write row by row, and the state scripts share.
class FrameLogs {
  public:
    static thread_local QString LOG_TEXT;
    static thread_local QString CHECK_POINT;
    static thread_local bool ERROR_FOUND;
    static thread_local SharedText TEXT_EXEC;

    // Replaces the status line's text. The notes of the command that runs
    // (noteForStatus) follow it, each on a line of its own; an empty text
    // clears the line and leaves them for the next message.
    static void DisplayLog(const QString& new_log);
    // Something the user should hear of that happened on the way (the
    // workspace folder made by the first file written in it): said below
    // every message until clearStatusNotes, which the window calls when a
    // command ends and the batch program once a message is out. Any thread.
    static void noteForStatus(const QString& note);
    static void clearStatusNotes();

    static void ClearLog();
    static void AddHashTagRow();
    static void AddLogOk();
    static void AddLogSTATUS();
    static void AddLogStatusText(const Value& text);
    static void AddLogStatusText(const QString& text);
    static void addExceptText(long long row);
    // The two error rows; the representations are those of the failure
    // object and of its class (a host failure passes its own).
    static void AddLogError(const QString& errorRepr, const QString& typeRepr, long long row = 0);
    // A failure of host code, in the same row shape: Name('message').
    static void AddLogError(const std::exception& error);

    // ---- Run texts: the wrappers placed around user scripts and the header
    // that lets a debug file run on its own.
    static QString getTryText(const QString& text, const QString& check_point = QString());
    // The fixed end of every getTryText: it runs the script and logs its
    // failure.
    static const QString& getTryTail();
    static QString getTryTextWithAddlog(const QString& text);
    static QString getDummyHeader();
    // A run text after that header: the text of its debug file.
    static QString withDummyHeader(const SharedText& runText);

    // The check point of a run whose debug copy could not be written: the
    // failure is that step's, not the last script's the run went through.
    static inline const QString DEBUG_COPY_STEP = QStringLiteral("WRITING THE DEBUG COPY");

    // Writes `text` as DEBUG/<project>/<file_name><type>.
    static void generateDebugFile(const QString& file_name, const QString& type,
                                  const QString& text);
    // Writes the log text as LOGS/<project>/LOGS/<folders...>/<file_name>.log.
    static void generateLogFile(const QString& file_name, const QStringList& list_of_folders = {});

    // Line `row` of TEXT_EXEC counted from 1, if there is one.
    static bool lineOfRunText(long long row, QString* line);

    static void reset();
};

}  // namespace core
