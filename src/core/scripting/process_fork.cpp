// Python headers come first: Qt's keywords clash with them.
#include <pybind11/embed.h>

#include "core/scripting/process_fork.h"

#include "core/scripting/python_host.h"

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace py = pybind11;

namespace core {

pid_t forkWithInterpreter() {
    PythonHost::ensureStarted();
    py::gil_scoped_acquire gil;
    for (const char* stream : {"stdout", "stderr"}) {
        PyObject* s = PySys_GetObject(stream);  // borrowed
        if (s && s != Py_None) {
            PyObject* r = PyObject_CallMethod(s, "flush", nullptr);
            Py_XDECREF(r);
        }
    }
    // A flush that raised, on a closed stream for instance, leaves its exception set; it is
    // dropped so that it cannot surface in a later, unrelated call.
    PyErr_Clear();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // A failed fork returns -1 and takes the parent's branch, which releases what is taken here.
    PyOS_BeforeFork();
    const pid_t pid = ::fork();
    if (pid == 0)
        PyOS_AfterFork_Child();
    else
        PyOS_AfterFork_Parent();
    return pid;
}

}  // namespace core
