#pragma once

#include "core/store/store_journal.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace core {

// The window's undo and redo. Every command that changes the store becomes
// one step: named after the command when the command has a name and the
// user's work changed, silent otherwise (a page that tidies its records on
// opening, a mapping, a save). Undo takes back the silent steps above the
// newest named one, then that one; redo does the next named one again and
// the silent ones that followed it. Silent steps made while there is
// something to redo wait aside and are taken back before a redo, so a page
// opened after an undo does not cost the redo list; a new named step drops
// the redo list.
//
// The history also knows where the project was last saved or opened, so
// the unsaved-changes marker follows it: undoing back to the saved state
// clears the marker, redoing past it sets it again.
//
// Bounded: at most `steps` named steps and `bytes` of kept records; the
// oldest go first.
class UndoHistory {
  public:
    struct Limits {
        int steps = 200;
        std::size_t bytes = std::size_t(256) << 20;
    };

    // Records on the calling thread (the window's) from now on, or no more.
    static void enable(bool on);
    static bool enabled();
    static void setLimits(Limits limits);
    static Limits limits();

    // A command begins: what changed since the last one becomes a silent step.
    static void beginCommand();
    // The command ends: what it changed becomes its step, named `name` when
    // that is not empty and the user's work changed.
    static void endCommand(const QString& name);

    // The store as it is now is the saved project (after a save or an open).
    static void markSaved();
    // Another project replaced the store: nothing before it can be undone.
    // `saved` says whether the store is what a file holds (an open) or not
    // (a recovered copy).
    static void startFresh(bool saved);
    // Forgets every step and where the project was saved.
    static void clear();
    // Forgets every step but keeps whether the store is the saved project:
    // what was done before can no longer be undone (the access level
    // changed, or the project was saved under another name).
    static void forgetSteps();

    // The names of the step an undo or a redo would take; empty: none.
    static QString undoName();
    static QString redoName();

    struct Result {
        enum class Outcome { Done, Nothing, Diverged };
        Outcome outcome = Outcome::Nothing;
        QString name;
        // The kinds whose records changed.
        QStringList kinds;
    };
    // Diverged: the store is not where the history left it (it was changed
    // around the history); the history is forgotten, the store stays as the
    // steps already taken left it.
    static Result undo();
    static Result redo();

    // Whether the project differs from the saved one; none while the
    // history cannot tell (not enabled, nothing saved or opened since it
    // started, or forgotten).
    static std::optional<bool> unsavedChanges();

    // Named steps dropped to keep within the limits since last asked.
    static int takeDropped();
    // What the history holds now.
    static int namedSteps();
    static std::size_t bytes();
};

}  // namespace core
