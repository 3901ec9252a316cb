#pragma once

#include "core/scripting/python_host.h"
#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QStringList>

#include <exception>

namespace core {

// A mapping script left the interpreter by an escape (an exit request, an
// interrupt, a failure outside the wrappers): the step ends.
class ScriptEscapeError : public std::exception {
  public:
    explicit ScriptEscapeError(ScriptEscape e) : escape(std::move(e)) {}
    const char* what() const noexcept override { return "the script ended the run"; }
    ScriptEscape escape;
};

// The automapping engine: children, data and edits of every atto of a
// machine. The MAPPING page is the window half of this class.
class FrameAutomapping {
  public:
    static inline const QString& ID = records::PAGE_MAPPING;
    static inline const QString AUTOMAPPING_TYPE_SCRIPT = QStringLiteral("DATA TABLE");
    static inline const QString AUTOMAPPING_TYPE_EDITS = QStringLiteral("DATA EDITS");
    static inline const QString AUTOMAPPING_TYPE_CHILD = QStringLiteral("CHILDS");
    static inline const QStringList LIST_OF_MAPPING_AVAILABLES = {
        AUTOMAPPING_TYPE_SCRIPT, AUTOMAPPING_TYPE_EDITS, AUTOMAPPING_TYPE_CHILD};
    static inline const QString& ALL = records::ALL;

    // The mapping script of the last data pass.
    static thread_local SharedText EXEC_SCRIPT;
    // One [more_than, less_than, component, member, value] per addScript call
    // of the last data pass getDefaultScriptsMatrix made. A mapping itself
    // keeps none: at a plant's size the calls outnumber the attos fifty to
    // one, and only the edit page's candidate values read them.
    static thread_local List MATRIX_OF_DEFAULT_SCRIPTS;
    // The progress-row mode of the window: true once the MAPPING page is
    // opened, false once a generation starts. Mappings that follow the
    // window's mode (the manifest export) pass it as their request's logs.
    static thread_local bool LOGS_ENABLE;

    // What one DoAutomapping maps: every machine with every step, in order.
    struct Request {
        QStringList machines;
        QStringList steps = LIST_OF_MAPPING_AVAILABLES;
        // When false, the run writes none of its own progress rows.
        bool logs = true;
    };

    // Compiles the tables, then maps every machine of the request with
    // every step of it; progress and errors go to the log.
    static void DoAutomapping(const Request& request);
    // The parts of DoAutomapping after the tables are compiled, for a run
    // whose machines are mapped in other processes and put together here:
    // the opening rows, one machine with every step (throws as the steps
    // do), the closing row.
    static void openingRows(const Request& request);
    static void mapOneMachine(const QString& machine, const Request& request);
    static void closingRow(const Request& request);
    // A mapping the user starts (the MAPPING page, the batch program's map)
    // needs level 1 for the DATA TABLE step alone and level 0 for any other;
    // the mappings inside generation and the viewers need none.
    static void requireLevelFor(const QStringList& steps);
    // The steps; each throws (CommandError, ValueError, ScriptEscapeError)
    // when it cannot finish, and then writes nothing.
    static void MappingChilds(const QString& machine);
    static void MappingData(const QString& machine);
    static void MappingEdits(const QString& machine);
    // The addScript calls a data pass of the machine makes.
    static List getDefaultScriptsMatrix(const QString& machine);

    // Writes the error rows for a failure that ended a step; a command's own
    // failure is also said in the status line.
    static void logFailure(const std::exception& e);
    // The status-line message of a command's own failure; empty for others
    // (a script's escape, an unexpected failure).
    static QString failureMessage(const std::exception& e);

};

}  // namespace core
