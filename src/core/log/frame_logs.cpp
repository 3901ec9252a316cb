/*
 * Builds the run log as text, one marked row at a time, and sends status messages out through
 * Notifier. The log text, check point, error flag and run text belong to each thread, while the
 * pending notes are shared by all threads behind one mutex. Several rows print CHECK_POINT as it
 * stands at the call, so it has to be set before the step it names. Error rows can also quote the
 * failing line, looked up in TEXT_EXEC.
 */
#include "core/store/state_fields.h"
#include "core/log/frame_logs.h"

#include "core/log/notifier.h"
#include "core/store/command_error.h"
#include "core/store/value_literal.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace core {

thread_local QString FrameLogs::LOG_TEXT;
CORVANE_STATE_FIELD(FrameLogs::LOG_TEXT, RunTravel::Log);
thread_local QString FrameLogs::CHECK_POINT;
CORVANE_STATE_FIELD(FrameLogs::CHECK_POINT, RunTravel::Log);
thread_local bool FrameLogs::ERROR_FOUND = true;
CORVANE_STATE_FIELD(FrameLogs::ERROR_FOUND, RunTravel::Log);
thread_local SharedText FrameLogs::TEXT_EXEC;
CORVANE_STATE_FIELD(FrameLogs::TEXT_EXEC, RunTravel::Log);

namespace {

// Guards pendingNotes, the one piece of state here that threads share.
std::mutex notesLock;
QStringList pendingNotes;

}  // namespace

void FrameLogs::noteForStatus(const QString& note) {
    const std::lock_guard lock(notesLock);
    // A note repeated during a command is kept once, in its first place.
    if (!pendingNotes.contains(note))
        pendingNotes.push_back(note);
}

void FrameLogs::clearStatusNotes() {
    const std::lock_guard lock(notesLock);
    pendingNotes.clear();
}

void FrameLogs::DisplayLog(const QString& new_log) {
    QStringList lines{new_log};
    {
        const std::lock_guard lock(notesLock);
        // A cleared line stays empty; the notes wait for the next message.
        if (!new_log.isEmpty())
            lines += pendingNotes;
    }
    // Sent after the lock is released: a receiver called directly may add a note itself, and would
    // block on a mutex still held here. The notes stay pending for later messages.
    Q_EMIT Notifier::instance().statusMessage(lines.join(QLatin1Char('\n')));
}

void FrameLogs::ClearLog() {
    LOG_TEXT.clear();
}

void FrameLogs::AddHashTagRow() {
    LOG_TEXT += QString(90, QLatin1Char('#'));
    LOG_TEXT += QLatin1Char('\n');
}

void FrameLogs::AddLogOk() {
    LOG_TEXT += QStringLiteral("<---OK--->") + CHECK_POINT + QLatin1Char('\n');
}

void FrameLogs::AddLogSTATUS() {
    LOG_TEXT += QStringLiteral("<---STATUS--->") + CHECK_POINT + QLatin1Char('\n');
}

void FrameLogs::AddLogStatusText(const Value& text) {
    AddLogStatusText(plainText(text));
}

void FrameLogs::AddLogStatusText(const QString& text) {
    LOG_TEXT += QStringLiteral("<---STATUS--->") + text + QLatin1Char('\n');
}

bool FrameLogs::lineOfRunText(long long row, QString* line) {
    // Where each line of the run text starts, found once per text: a run
    // text can have hundreds of thousands of lines, and a failing run asks
    // for a line at every error row.
    thread_local SharedText indexed;
    thread_local std::vector<qsizetype> starts;
    // The index is rebuilt only when TEXT_EXEC has been given another text. It is kept per thread,
    // as TEXT_EXEC is.
    if (!indexed.isSharedWith(TEXT_EXEC)) {
        indexed = TEXT_EXEC;
        starts.assign(1, 0);
        for (qsizetype at = indexed.indexOf(QLatin1Char('\n')); at >= 0;
             at = indexed.indexOf(QLatin1Char('\n'), at + 1))
            starts.push_back(at + 1);
    }
    if (row < 1 || static_cast<std::size_t>(row) > starts.size())
        return false;
    const qsizetype from = starts[static_cast<std::size_t>(row - 1)];
    // Ends one before the next start, which drops the line break; the last line ends with the
    // text. In "a\nbc" row 1 spans 0 to 1 and row 2 spans 2 to 4.
    const qsizetype to = static_cast<std::size_t>(row) < starts.size()
                             ? starts[static_cast<std::size_t>(row)] - 1
                             : indexed.size();
    *line = indexed.mid(from, to - from);
    return true;
}

void FrameLogs::addExceptText(long long row) {
    QString line;
    // A row outside the run text adds nothing to the log.
    if (lineOfRunText(row, &line))
        LOG_TEXT += QStringLiteral("<---ERROR--->Row: ") + line + QLatin1Char('\n');
}

void FrameLogs::AddLogError(const QString& errorRepr, const QString& typeRepr, long long row) {
    ERROR_FOUND = true;
    QString rowPart;
    QString line;
    // Row 0 means no row is known. Then, or when the row lies outside the run text, the error is
    // logged without the row part.
    if (row != 0 && lineOfRunText(row, &line)) {
        rowPart = QStringLiteral(", Row %1: %2 ").arg(row).arg(line);
    }
    LOG_TEXT += QStringLiteral("<---ERROR--->Error Point at ") + CHECK_POINT + QLatin1Char('\n');
    LOG_TEXT += QStringLiteral("<---ERROR--->Error: error=") + errorRepr +
                QStringLiteral(", type(error)=") + typeRepr + rowPart + QLatin1Char('\n');
}

void FrameLogs::AddLogError(const std::exception& error) {
    QString name = QStringLiteral("Exception");
    QString message = QString::fromUtf8(error.what());
    // The two known types supply their own name and message; other exceptions are logged as
    // Exception with the text of what().
    if (const auto* command = dynamic_cast<const CommandError*>(&error)) {
        name = QStringLiteral("CommandError");
        message = command->message();
    } else if (const auto* value = dynamic_cast<const ValueError*>(&error)) {
        name = QStringLiteral("ValueError");
        message = value->message();
    }
    AddLogError(name + QLatin1Char('(') + literalText(Value(message)) + QLatin1Char(')'),
                QStringLiteral("<class '") + name + QStringLiteral("'>"));
}

// Drops only the pending notes; the log text, check point and error flag keep their values.
void FrameLogs::reset() {
    const std::lock_guard lock(notesLock);
    pendingNotes.clear();
}

}  // namespace core
