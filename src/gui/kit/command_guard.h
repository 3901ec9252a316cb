#pragma once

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

// The same guard for event plumbing that is not a command of its own (a
// widget's paint, moves and hovers): no exception leaves it, but it is not
// refused during a run and the after-command hook does not follow it.
void runGuarded(const std::function<void()>& work);

// A widget's handling of one event: input that can change the store (a
// button pressed or released, a key, a wheel turn, a drop, a context menu)
// runs as a command, everything else only guarded.
void runForEvent(const QEvent* event, const std::function<void()>& handle);

// What runs after every command, failed or not, once the outermost command
// has ended (the window shows whether the project has unsaved changes).
void setAfterCommand(std::function<void()> hook);

// The same guard as a callable for a connection: guarded([this] { ... }).
// Signal arguments the command does not take (clicked's bool) are dropped.
template <class F>
auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) {
        runCommand([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

}  // namespace gui
