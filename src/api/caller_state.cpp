// Python headers come first: Qt's keywords clash with them.
#include <pybind11/pybind11.h>

#include "api/caller_state.h"

#include "core/scripting/python_host.h"

#include <csignal>

namespace py = pybind11;

namespace api {

namespace {

// Signal handlers can be read and set from the main thread only.
bool onMainThread() {
    py::object threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// Puts `dict` back to the items of `saved`, touching only what differs.
void restoreDict(PyObject* dict, PyObject* saved) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    py::list added;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        if (!PyDict_Contains(saved, key))
            added.append(key);
    }
    for (py::handle k : added)
        PyDict_DelItem(dict, k.ptr());
    pos = 0;
    while (PyDict_Next(saved, &pos, &key, &value)) {
        if (PyDict_GetItemWithError(dict, key) != value)
            PyDict_SetItem(dict, key, value);
    }
    PyErr_Clear();
}

}  // namespace

CallerState::CallerState() {
    modules_ = py::reinterpret_steal<py::dict>(PyDict_Copy(PySys_GetObject("modules")));
    py::module_ builtins = py::module_::import("builtins");
    builtins_ = py::reinterpret_steal<py::dict>(PyDict_Copy(PyModule_GetDict(builtins.ptr())));
    recursionLimit_ = Py_GetRecursionLimit();
    if (onMainThread()) {
        py::module_ signal = py::module_::import("signal");
        for (py::handle s : signal.attr("valid_signals")())
            handlers_.emplace_back(py::reinterpret_borrow<py::object>(s),
                                   signal.attr("getsignal")(s));
    }
}

CallerState::~CallerState() {
    // A failure on its way to the caller stays pending while we restore.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    try {
        Py_SetRecursionLimit(recursionLimit_);
        if (!handlers_.empty()) {
            py::module_ signal = py::module_::import("signal");
            for (const auto& [s, handler] : handlers_) {
                if (handler.is_none() || signal.attr("getsignal")(s).is(handler))
                    continue;
                try {
                    signal.attr("signal")(s, handler);
                } catch (py::error_already_set&) {
                }
            }
        }
        restoreDict(PyModule_GetDict(py::module_::import("builtins").ptr()), builtins_.ptr());
    } catch (py::error_already_set&) {
    }
    // Last, as putting the rest back imports modules of its own.
    restoreDict(PySys_GetObject("modules"), modules_.ptr());
    PyErr_Clear();
    PyErr_Restore(type, value, tb);
}

RunScope::RunScope() {
    core::PythonHost::clearCancel();
    if (onMainThread()) {
        py::cpp_function cancel([](py::handle, py::handle) { core::PythonHost::requestCancel(); });
        py::module_::import("signal").attr("signal")(SIGINT, cancel);
    }
}

RunScope::~RunScope() {
    core::PythonHost::clearCancel();
}

void RunScope::finish() {
    if (!core::PythonHost::cancelRequested())
        return;
    core::PythonHost::logCancelled();
    core::PythonHost::clearCancel();
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
}

}  // namespace api
