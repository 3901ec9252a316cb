#pragma once

#include "database/value.h"

#include <QString>

namespace core {

// The log object: the status line (delivered through Notifier), the run log
// that mapping and generation write row by row, and the state scripts share.
class FrameLogs {
  public:
    static QString LOG_TEXT;
    static QString CHECK_POINT;
    static bool ERROR_FOUND;
    static QString TEXT_EXEC;

    // Replaces the status line's text.
    static void DisplayLog(const QString& new_log);

    static void ClearLog();
    static void AddHashTagRow();
    static void AddLogOk();
    static void AddLogSTATUS();
    static void AddLogStatusText(const Value& text);
    static void addExceptText(long long row);
    // The two error rows; the representations are those of the failure
    // object and of its class (a host failure passes its own).
    static void AddLogError(const QString& errorRepr, const QString& typeRepr, long long row = 0);

    // Line `row` of TEXT_EXEC counted from 1, if there is one.
    static bool lineOfRunText(long long row, QString* line);

    static void reset();
};

}  // namespace core
