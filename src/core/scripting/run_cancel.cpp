// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "core/scripting/run_cancel.h"

#include "core/log/frame_logs.h"
#include "core/scripting/python_host.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <pthread.h>

namespace py = pybind11;

namespace core {

namespace {

// Cancel reaches a running script three ways, none of which the script can
// switch off by itself: a pending call of the interpreter raises
// KeyboardInterrupt at the next instruction it runs (and asks again until
// the run ends, so a script that catches it is interrupted again); a trace
// function raises it again at every line; and a wake-up signal ends a
// blocking call (time.sleep). A pending call asked for from another thread
// is seen only once the interpreter looks at its queue, so a short-lived
// thread asks for the interpreter's lock too: the script's thread then
// stops at its next instruction to hand it over, and runs the call. A script that replaces the
// wake-up handler and then blocks, or that loops inside C code, is left to the grace period of the
// caller.
std::atomic<bool> cancelFlag{false};
std::atomic<bool> inRun{false};
std::atomic<bool> pendingQueued{false};
pthread_t scriptThread{};
std::atomic<bool> haveScriptThread{false};
int wakeSignal = 0;

// The host's signal handlers (as the interpreter's signal module sees
// them) and the script thread's signal mask, put back before every run.
// (Kept for the life of the process: the interpreter outlives static
// destructors.)
std::vector<std::pair<int, py::object>>& hostHandlers =
    *new std::vector<std::pair<int, py::object>>;
sigset_t hostMask;

// Raises KeyboardInterrupt at every line once a cancel is requested.
int raiseOnCancel(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (cancelFlag.load() && inRun.load() && what == PyTrace_LINE) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return -1;
    }
    return 0;
}

int interruptRun(void*);

void queueInterrupt() {
    bool expected = false;
    if (pendingQueued.compare_exchange_strong(expected, true)) {
        if (Py_AddPendingCall(interruptRun, nullptr) != 0)
            pendingQueued.store(false);  // the queue is full: the next request tries again
    }
}

// A pending call: runs on the interpreter's main thread, between two
// instructions, with the interpreter's lock held.
int interruptRun(void*) {
    pendingQueued.store(false);
    if (!cancelFlag.load() || !inRun.load())
        return 0;
    PyEval_SetTrace(raiseOnCancel, nullptr);
    queueInterrupt();
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return -1;
}

// One thread at a time takes the interpreter's lock for a moment. While the
// script is stuck inside C code it waits; it is detached, so it never holds
// the program up.
std::atomic<bool> nudging{false};

void nudgeInterpreter() {
    bool expected = false;
    if (!nudging.compare_exchange_strong(expected, true))
        return;
    std::thread([] {
        const PyGILState_STATE state = PyGILState_Ensure();
        PyGILState_Release(state);
        nudging.store(false);
    }).detach();
}

}  // namespace

bool cancelStands() {
    return cancelFlag.load();
}

bool cancelOnSignal(int) {
    // A wake-up signal that arrives after its run has ended cancels nothing.
    if (!cancelFlag.load() || !inRun.load())
        return false;
    PyEval_SetTrace(raiseOnCancel, nullptr);
    return true;
}

void restoreHostSignals() {
    if (!haveScriptThread.load() || !pthread_equal(pthread_self(), scriptThread))
        return;
    pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
    if (hostHandlers.empty())
        return;
    try {
        py::object signalModule = py::module_::import("signal");
        py::object getsignal = signalModule.attr("getsignal");
        py::object setsignal = signalModule.attr("signal");
        for (const auto& [signum, handler] : hostHandlers) {
            if (!getsignal(signum).is(handler))
                setsignal(signum, handler);
        }
    } catch (py::error_already_set&) {
        PyErr_Clear();
    }
}

void enterRun() {
    inRun.store(true);
    if (cancelFlag.load())
        queueInterrupt();
}

void leaveRun() {
    inRun.store(false);
    if (cancelFlag.load())
        PyEval_SetTrace(nullptr, nullptr);
}

void PythonHost::enableCancel(int signal) {
    ensureStarted();
    py::gil_scoped_acquire gil;
    py::object signalModule = py::module_::import("signal");
    signalModule.attr("signal")(signal, py::module_::import("_corvane_host").attr("cancel_run"));
    wakeSignal = signal;
    hostHandlers.clear();
    for (int s : {SIGINT, SIGTERM, signal})
        hostHandlers.emplace_back(s, signalModule.attr("getsignal")(s));
    pthread_sigmask(SIG_SETMASK, nullptr, &hostMask);
    // The wake-up signal must reach the script thread.
    sigdelset(&hostMask, signal);
    pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
    scriptThread = pthread_self();
    haveScriptThread.store(true);
}

void PythonHost::requestCancel() {
    cancelFlag.store(true);
    if (inRun.load()) {
        queueInterrupt();
        nudgeInterpreter();
    }
    // The signal wakes a script from a blocking call (time.sleep) as well.
    if (haveScriptThread.load() && wakeSignal != 0)
        pthread_kill(scriptThread, wakeSignal);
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
