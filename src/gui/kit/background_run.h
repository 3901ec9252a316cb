#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace gui {

// What a background run does with the state it worked on.
enum class RunEffect {
    // Success makes it the window's state (the store, the log, the rows the
    // pages' engine halves keep); the pages then read the new records.
    Commit,
    // As Commit, for a run that only derives records from the others (a
    // mapping, a generation): the command makes no named undo step.
    Derive,
    // A look that must change nothing (a preview, candidate values): the
    // work hands its result out through what it captured; only the log of a
    // failure is kept.
    Discard,
};

// Long commands (mapping, generation, manifest import and export, UPDATE ALL
// METHODS, anything that runs a user's script) run on the script thread as
// transactions. The state a run may change is copied here, on the window's
// thread; the work runs on the copy while the window keeps painting and
// reading its own state; on success the copy becomes the window's state in
// one step (RunEffect::Commit), on Cancel or failure it is dropped and only
// its log text is kept. The caller waits as for a plain call: the function
// returns when the work has ended and rethrows what it threw; false when
// the run was cancelled ("RUN CANCELLED" logged, nothing else changed).
//
// Meanwhile no command runs: input to the window is dropped (menu
// shortcuts too), commands that still arrive are refused, and a second run
// is refused. The strip over the footer shows the progress, the time and
// CANCEL (Esc too). A script that does not stop within a few seconds of
// Cancel is reported; the user may then end the program, after a recovery
// copy of the store as it was before the command has been written.
bool runInBackground(const QString& title, std::function<void()> work,
                     RunEffect effect = RunEffect::Commit);

// Starts the script thread and the interpreter on it. Scripts can be woken
// from a blocking call (time.sleep) only on the thread that started the
// interpreter, so the window calls this before anything runs a script.
// The calling thread, the window's, refuses to run scripts from then on.
void startScriptThread();

// Where the run strip shows (the window's footer); without one no strip.
void setRunStripHost(QWidget* host);

// Cancels the command that runs in the background, as CANCEL does.
void cancelRun();
bool runInProgress();

// Seconds after a Cancel before the window says the script does not
// answer: $CORVANE_CANCEL_GRACE, 3 when unset.
double cancelGraceSeconds();

// What ends the program once the recovery copy is written (END PROGRAM, or
// a quit under a script that does not stop): the process ends at once, as
// the script holds the interpreter. Tests put a stand-in here.
void setProgramEnd(std::function<void()> end);

}  // namespace gui
