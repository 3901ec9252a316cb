// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "core/scripting/run_cancel.h"

#include "core/log/frame_logs.h"
#include "core/scripting/python_host.h"

#include <atomic>
#include <csignal>

#include <pthread.h>

namespace py = pybind11;

namespace core {

namespace {

std::atomic<bool> cancelFlag{false};
pthread_t scriptThread{};
int cancelSignal = SIGINT;

// Raises KeyboardInterrupt at every line once a cancel is requested.
int raiseOnCancel(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (cancelFlag.load() && what == PyTrace_LINE) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return -1;
    }
    return 0;
}

}  // namespace

bool cancelStands() {
    return cancelFlag.load();
}

bool cancelOnSignal(int signum) {
    // Ctrl+C cancels by itself; the wake-up signal of requestCancel only
    // while its cancel stands (one that arrives after its run has ended
    // cancels nothing).
    if (signum != SIGINT && !cancelFlag.load())
        return false;
    cancelFlag.store(true);
    PyEval_SetTrace(raiseOnCancel, nullptr);
    return true;
}

void endCancelledRun() {
    if (cancelFlag.load())
        PyEval_SetTrace(nullptr, nullptr);
}

void PythonHost::enableCancel(int signal) {
    ensureStarted();
    py::gil_scoped_acquire gil;
    py::module_::import("signal").attr("signal")(
        signal, py::module_::import("_corvane_host").attr("cancel_run"));
    cancelSignal = signal;
    scriptThread = pthread_self();
}

void PythonHost::requestCancel() {
    cancelFlag.store(true);
    // The signal wakes a script from a blocking call (time.sleep) as well.
    if (scriptThread != pthread_t{})
        pthread_kill(scriptThread, cancelSignal);
}

bool PythonHost::cancelRequested() {
    return cancelFlag.load();
}

void PythonHost::clearCancel() {
    cancelFlag.store(false);
}

void PythonHost::logCancelled() {
    FrameLogs::CHECK_POINT = QStringLiteral("RUN CANCELLED");
    FrameLogs::AddLogError(QStringLiteral("KeyboardInterrupt()"),
                           QStringLiteral("<class 'KeyboardInterrupt'>"));
}

}  // namespace core
