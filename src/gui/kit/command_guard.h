#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace gui {

// Runs one command of the window (a menu entry, a pop-up button, any control
// of a page, the tree, the canvas). No exception leaves it, so none crosses
// the event loop and the unsaved store is never lost: an expected failure
// (CommandError) shows its message in the status line; anything else also
// becomes an error row in the log text. What the core changed before it
// failed is as the core left it (its operations change nothing when they
// fail).
void runCommand(const std::function<void()>& command);

// What runs after every guarded command, failed or not (the window shows
// whether the project has unsaved changes).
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
