#pragma once

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

class QEvent;

namespace gui {

// Runs one command of the window (a menu entry, a pop-up button, any control
// of a page, the tree, the canvas). No exception leaves it, so none crosses
// the event loop and the unsaved store is never lost: an expected failure
// (CommandError) shows its message in the status line; anything else also
// becomes an error row in the log text. What the core changed before it
// failed is as the core left it (its operations change nothing when they
// fail).
//
// While a background run goes on, no command runs: it is refused with a
// message in the status line (the run strip names what runs).
void runCommand(const std::function<void()>& command);

// Every command the user starts is one step of the undo history, named
// after it: the caption of its control or its menu entry ("SAVE", "ENGINE
// IMPORT", "DELETE LINE1_01_PMPA_01"). A command inside another belongs to
// the outermost one. A command without a name (a page opened from the tree
// or a menu) makes no step of its own; what it changes is taken back with
// the step before it.
void runCommand(const QString& step, const std::function<void()>& command);

// The same guard for event plumbing that is not a command of its own (a
// widget's paint, moves and hovers): no exception leaves it, but it is not
// refused during a run and the after-command hook does not follow it.
void runGuarded(const std::function<void()>& work);

// A widget's handling of one event: input that can change the store (a
// button pressed or released, a key, a wheel turn, a drop, a context menu)
// runs as a command, everything else only guarded.
void runForEvent(const QEvent* event, const std::function<void()>& handle);

// A command the user starts (a control, a menu entry, the tree, a pop-up's
// button): as runCommand, but first, unless it runs inside another command,
// the status line is cleared, so that the message there is always the
// latest command's and never one left from before.
void startCommand(const std::function<void()>& command);
void startCommand(const QString& step, const std::function<void()>& command);

// Names the step of the command that runs (its outermost one), for
// commands whose name shows only while they run (what a drag or a key on
// the canvas did).
void nameCommand(const QString& step);
// The name of the step of the command that runs; empty outside commands.
QString commandName();
// The command that runs only derives records from the others (a mapping, a
// generation): it makes no named step.
void commandOnlyDerives();
// Closes what the command that runs changed so far as its step; what it
// changes from here on makes no named step of its own.
void endStepHere();

// What runs after every command, failed or not, once the outermost command
// has ended (the window shows whether the project has unsaved changes).
void setAfterCommand(std::function<void()> hook);

// What runs when the user edits a text that a page keeps until it is saved
// (the window shows at once that something would be lost), and the call
// that editors make for it.
void setAfterEdit(std::function<void()> hook);
void noteEdit();

// A control's command as a callable for a connection: guarded([this] { ... })
// starts it with startCommand. Signal arguments the command does not take
// (clicked's bool) are dropped.
template <class F>
auto guarded(F f) {
    return guarded(std::function<QString()>(), std::move(f));
}

// The same for a control whose step is named by `name`, asked when it runs
// (a caption may change between its building and the click).
template <class F>
auto guarded(std::function<QString()> name, F f) {
    return [name = std::move(name), f = std::move(f)](auto&&... args) {
        startCommand(name ? name() : QString(), [&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

}  // namespace gui
