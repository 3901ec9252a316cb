#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include <utility>
#include <vector>

namespace api {

// What a run of user scripts may change in the interpreter of the program
// that imported the module: its modules, its builtins, its recursion limit
// and its signal handlers. Taken when made, put back when it goes, so the
// program finds its interpreter as it left it.
class CallerState {
  public:
    CallerState();
    ~CallerState();
    CallerState(const CallerState&) = delete;
    CallerState& operator=(const CallerState&) = delete;

  private:
    pybind11::dict modules_;
    pybind11::dict builtins_;
    int recursionLimit_ = 0;
    std::vector<std::pair<pybind11::object, pybind11::object>> handlers_;
};

// One command that runs user scripts. Ctrl+C cancels it as it cancels a
// command of the batch program: the script that runs ends, no further
// script starts, and finish() raises KeyboardInterrupt. The program's own
// handler is back once the command ends.
class RunScope {
  public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    // Raises KeyboardInterrupt when the command was cancelled.
    void finish();

  private:
    CallerState state_;
};

}  // namespace api
