// Python headers come first: Qt's keywords clash with them.
#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include "core/scripting/python_host.h"

#include "core/log/frame_logs.h"
#include "core/scripting/compile_cache.h"
#include "core/scripting/disk_cache.h"
#include "core/scripting/frame_lines.h"
#include "core/scripting/python_bridge.h"
#include "core/scripting/run_cancel.h"
#include "core/scripting/section_compiler.h"
#include "core/store/command_error.h"

#include <QStringList>

#include <cxxabi.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace py = pybind11;

// The host side of FrameLogs as scripts see it. Each run gets a fresh
// class built from these functions, so nothing a script does to the class
// outlives the run; its fields are properties over the host's own state.
namespace core {
namespace {

// Whether a run text runs now, and the lines where its sections start (a
// check point set at the top level, as the host wrote them), for the
// progress.
bool running = false;
std::vector<long long> sectionLines;
// The frame that ran when the run text began: none in the programs, the
// importing program's own in the Python module. The run text's frame is the
// one whose caller it is.
PyFrameObject* callerFrame = nullptr;

// Whether `back`, the caller of a frame, makes that frame the run text's
// (it takes the reference to `back`).
bool isRunTextCaller(PyFrameObject* back) {
    const bool outermost = !back || back == callerFrame;
    if (outermost)
        Py_XDECREF(back);
    return outermost;
}

// A check point was set: when the top level of the run text set it on a
// line where a section starts, that section has started.
void noteSection() {
    if (!running || sectionLines.empty())
        return;
    // The setter is called through the class property, so the run text's
    // frame, the outermost one, is one or two frames up.
    PyFrameObject* frame = PyEval_GetFrame();
    Py_XINCREF(frame);
    for (int depth = 0; frame && depth < 4; ++depth) {
        PyFrameObject* back = PyFrame_GetBack(frame);
        if (isRunTextCaller(back)) {
            const long long line = frameLine(frame);
            const auto at = std::lower_bound(sectionLines.begin(), sectionLines.end(), line);
            if (at != sectionLines.end() && *at == line)
                RunProgress::sectionsDone.store(static_cast<int>(at - sectionLines.begin()) + 1);
            break;
        }
        Py_DECREF(frame);
        frame = back;
    }
    Py_XDECREF(frame);
}

}  // namespace
}  // namespace core

namespace core {
namespace {

// The host's module: built in at start-up when the program starts the
// interpreter, made on first use when the interpreter is a Python program's
// that imported us (it then stays out of that program's sys.modules).
void defineHostModule(py::module_& m) {
    using core::FrameLogs;
    // The signal handler of runs that can be cancelled.
    m.def("cancel_run", [](int signum, py::handle) {
        if (!core::cancelOnSignal(signum))
            return;
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    });
    m.def("get_LOG_TEXT", [] { return core::toPyStr(FrameLogs::LOG_TEXT); });
    m.def("set_LOG_TEXT", [](py::handle v) { FrameLogs::LOG_TEXT = core::toQString(v); });
    m.def("get_CHECK_POINT", [] { return core::toPyStr(FrameLogs::CHECK_POINT); });
    m.def("set_CHECK_POINT", [](py::handle v) {
        FrameLogs::CHECK_POINT = core::toQString(v);
        core::noteSection();
    });
    m.def("get_TEXT_EXEC", [] { return core::toPyStr(FrameLogs::TEXT_EXEC.toString()); });
    m.def("set_TEXT_EXEC", [](py::handle v) { FrameLogs::TEXT_EXEC = core::toQString(v); });
    m.def("get_ERROR_FOUND", [] { return FrameLogs::ERROR_FOUND; });
    m.def("set_ERROR_FOUND", [](py::handle v) {
        const int truth = PyObject_IsTrue(v.ptr());
        if (truth < 0)
            throw py::error_already_set();
        FrameLogs::ERROR_FOUND = truth != 0;
    });

    m.def("AddLogOk", [] { FrameLogs::AddLogOk(); });
    m.def("AddLogSTATUS", [] { FrameLogs::AddLogSTATUS(); });
    m.def("AddLogStatusText",
          [](py::handle text) { FrameLogs::AddLogStatusText(core::toQString(text)); });
    m.def(
        "AddLogError",
        [](py::handle err, py::handle row) {
            FrameLogs::AddLogError(core::reprOf(err), core::reprOf(py::type::handle_of(err)),
                                   core::rowOf(row));
        },
        py::arg("err"), py::arg("row") = 0);
    m.def("addExceptText", [](py::handle row) { FrameLogs::addExceptText(core::rowOf(row)); });
    m.def("AddHashTagRow", [] { FrameLogs::AddHashTagRow(); });
    m.def("ClearLog", [] { FrameLogs::ClearLog(); });
    m.def("DisplayLog", [](py::handle text) { FrameLogs::DisplayLog(core::toQString(text)); });
    m.def(
        "getTryText",
        [](py::handle text, py::handle check_point) {
            return core::toPyStr(
                FrameLogs::getTryText(core::toQString(text), core::toQString(check_point)));
        },
        py::arg("text"), py::arg("check_point") = "");
    m.def("getTryTextWithAddlog", [](py::handle text) {
        return core::toPyStr(FrameLogs::getTryTextWithAddlog(core::toQString(text)));
    });
    m.def("getDummyHeader", [] { return core::toPyStr(FrameLogs::getDummyHeader()); });
    m.def("generateDebugFile", [](py::handle name, py::handle type, py::handle text) {
        FrameLogs::generateDebugFile(core::toQString(name), core::toQString(type),
                                     core::toQString(text));
    });
    m.def(
        "generateLogFile",
        [](py::handle name, py::handle folders) {
            QStringList list;
            for (py::handle f : folders)
                list.push_back(core::toQString(f));
            FrameLogs::generateLogFile(core::toQString(name), list);
        },
        py::arg("file_name"), py::arg("list_of_folders") = py::list());
}

py::module_ makeHostModule() {
    static PyModuleDef definition{};
    py::module_ m = py::module_::create_extension_module("_corvane_host", nullptr, &definition);
    defineHostModule(m);
    return m;
}

PyObject* initHostModule() {
    try {
        return makeHostModule().release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    }
}

}  // namespace
}  // namespace core

namespace core {

namespace {

constexpr const char* kFactorySource = R"PY(
def make_frame_logs(host):
    def field(name):
        return property(lambda cls: getattr(host, "get_" + name)(),
                        lambda cls, value: getattr(host, "set_" + name)(value))

    class FrameLogsType(type):
        LOG_TEXT = field("LOG_TEXT")
        CHECK_POINT = field("CHECK_POINT")
        ERROR_FOUND = field("ERROR_FOUND")
        TEXT_EXEC = field("TEXT_EXEC")
        parent_frame = property(lambda cls: None)
        logs_label = property(lambda cls: None)

    names = ("AddLogOk", "AddLogSTATUS", "AddLogStatusText", "AddLogError", "addExceptText",
             "AddHashTagRow", "ClearLog", "DisplayLog", "getTryText", "getTryTextWithAddlog",
             "getDummyHeader", "generateDebugFile", "generateLogFile")
    body = {name: staticmethod(getattr(host, name)) for name in names}
    return FrameLogsType("FrameLogs", (), body)
)PY";

std::chrono::nanoseconds spentInInterpreter{0};

struct Interpreter {
    py::object makeFrameLogs;
    py::object host;
    py::object sys;
    py::object traceback;
    py::object linecache;
    py::object builtins;
    // The builtins as they were at start-up: a script that replaces or
    // deletes one (builtins.print = None) must not break the next run.
    py::dict pristineBuiltins;

    void restoreBuiltins() {
        PyObject* current = PyModule_GetDict(builtins.ptr());
        if (PyDict_Size(current) == PyDict_Size(pristineBuiltins.ptr())) {
            bool same = true;
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            Py_ssize_t pos = 0;
            while (same && PyDict_Next(pristineBuiltins.ptr(), &pos, &key, &value))
                same = PyDict_GetItemWithError(current, key) == value;
            if (same)
                return;
        }
        PyErr_Clear();
        PyDict_Clear(current);
        PyDict_Update(current, pristineBuiltins.ptr());
    }
};

Interpreter& interpreter() {
    static Interpreter* state = [] {
        // Imported as a module, the host runs in the interpreter of the
        // Python program that imported it, whose thread holds its lock.
        const bool guest = Py_IsInitialized() != 0;
        if (!guest) {
            // Scripts read and write UTF-8 whatever the locale: under the C
            // locale of a service or a pipeline a machine named "Förderband"
            // would otherwise fail every file it touches.
            PyPreConfig pre;
            PyPreConfig_InitPythonConfig(&pre);
            pre.utf8_mode = 1;
            // The host keeps its own locale settings and arguments.
            pre.configure_locale = 0;
            pre.coerce_c_locale = 0;
            pre.coerce_c_locale_warn = 0;
            pre.parse_argv = 0;
            Py_PreInitialize(&pre);
            PyImport_AppendInittab("_corvane_host", &initHostModule);
            // Signal handlers stay the host's: Ctrl-C is not turned into a
            // KeyboardInterrupt inside scripts.
            py::initialize_interpreter(false);
        }
        auto* s = new Interpreter;
        py::dict scope;
        scope["__builtins__"] = py::module_::import("builtins");
        py::exec(kFactorySource, scope);
        s->makeFrameLogs = scope["make_frame_logs"];
        s->host = guest ? py::object(makeHostModule()) : py::module_::import("_corvane_host");
        s->sys = py::module_::import("sys");
        s->traceback = py::module_::import("traceback");
        s->linecache = py::module_::import("linecache");
        s->builtins = py::module_::import("builtins");
        installCompileCache(s->builtins.ptr());
        s->pristineBuiltins =
            py::reinterpret_steal<py::dict>(PyDict_Copy(PyModule_GetDict(s->builtins.ptr())));
        py::register_exception_translator([](std::exception_ptr p) {
            try {
                if (p)
                    std::rethrow_exception(p);
            } catch (const HostError& e) {
                PyObject* type = e.kind() == HostError::Kind::Key     ? PyExc_KeyError
                                 : e.kind() == HostError::Kind::Value ? PyExc_ValueError
                                                                      : PyExc_TypeError;
                PyErr_SetString(type, e.what());
            }
        });
        // Whichever thread runs a script next takes the lock then (a guest
        // leaves it with the program's thread that holds it).
        if (!guest)
            PyEval_SaveThread();
        return s;
    }();
    return *state;
}

// Takes the pending failure out of the interpreter and describes it.
ScriptEscape takeEscape() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    ScriptEscape escape;
    escape.escaped = true;
    if (value)
        escape.errorRepr = reprOf(value);
    if (type)
        escape.typeRepr = reprOf(type);
    if (tb) {
        auto* last = reinterpret_cast<PyTracebackObject*>(tb);
        while (last->tb_next)
            last = last->tb_next;
        escape.row = last->tb_lineno;
    }
    if (value && type && PyErr_GivenExceptionMatches(type, PyExc_SyntaxError)) {
        PyObject* lineno = PyObject_GetAttrString(value, "lineno");
        if (lineno) {
            escape.row = rowOf(lineno);
            Py_DECREF(lineno);
        }
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    PyErr_Clear();
    return escape;
}

void flushScriptOutput(Interpreter& in) {
    for (const char* stream : {"stdout", "stderr"}) {
        PyObject* s = PySys_GetObject(stream);  // borrowed
        if (s && s != Py_None) {
            PyObject* r = PyObject_CallMethod(s, "flush", nullptr);
            Py_XDECREF(r);
        }
    }
    (void)in;
    PyErr_Clear();
}

// A script forked the process (os.fork) and the child came back out of the
// run text: it ends here, so it never goes on with the host's command (a
// second save, a second set of files).
[[noreturn]] void endForkedChild(Interpreter& in, bool succeeded) {
    if (!succeeded)
        PyErr_Clear();
    flushScriptOutput(in);
    std::fflush(nullptr);
    _exit(succeeded ? 0 : 1);
}

// A host function as scripts call it: a built-in function object called
// with the interpreter's fast convention (no tuple or dictionary of the
// arguments is made), since a mapping calls addScript for every member of
// every atto. Failures become Python exceptions as pybind11's would.
struct HostCall {
    HostFunction call;
    std::shared_ptr<bool> valid;
    std::string name;
};

PyObject* callHostFunction(PyObject* self, PyObject* const* args, Py_ssize_t count,
                           PyObject* names) {
    auto* host = static_cast<HostCall*>(PyCapsule_GetPointer(self, nullptr));
    if (!host)
        return nullptr;
    try {
        if (!*host->valid) {
            throw py::value_error(host->name +
                                  "() belongs to a run that has ended; it can be "
                                  "called only while its own run runs");
        }
        const Py_ssize_t positional = PyVectorcall_NARGS(count);
        List values;
        values.reserve(static_cast<std::size_t>(positional));
        for (Py_ssize_t i = 0; i < positional; ++i)
            values.push_back(toValue(args[i]));
        Dict named;
        const Py_ssize_t keywords = names ? PyTuple_GET_SIZE(names) : 0;
        for (Py_ssize_t i = 0; i < keywords; ++i)
            named.set(toQString(PyTuple_GET_ITEM(names, i)), toValue(args[positional + i]));
        return toPython(host->call(values, named)).release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        if (py::detail::apply_exception_translators(
                py::detail::get_local_internals().registered_exception_translators) ||
            py::detail::apply_exception_translators(
                py::detail::get_internals().registered_exception_translators)) {
            return nullptr;
        }
        PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
        return nullptr;
    }
}

py::object hostFunctionObject(const QString& name, const HostFunction& fn,
                              const std::shared_ptr<bool>& valid) {
    static PyMethodDef definition{
        "", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&callHostFunction)),
        METH_FASTCALL | METH_KEYWORDS, nullptr};
    auto* host = new HostCall{fn, valid, name.toStdString()};
    PyObject* capsule = PyCapsule_New(host, nullptr, [](PyObject* c) {
        delete static_cast<HostCall*>(PyCapsule_GetPointer(c, nullptr));
    });
    if (!capsule) {
        delete host;
        throw py::error_already_set();
    }
    PyObject* function = PyCFunction_NewEx(&definition, capsule, nullptr);
    Py_DECREF(capsule);
    if (!function)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(function);
}

// Per thread: the window's thread refuses scripts (they run in the background).
thread_local bool scriptsRefusedHere = false;

}  // namespace

void PythonHost::ensureStarted() {
    interpreter();
}

std::chrono::nanoseconds PythonHost::interpreterTime() {
    return spentInInterpreter;
}

QString PythonHost::version() {
    ensureStarted();
    py::gil_scoped_acquire gil;
    return QString::fromLatin1(Py_GetVersion()).section(QLatin1Char(' '), 0, 0);
}

void PythonHost::refuseScriptsOnThisThread(bool refuse) {
    scriptsRefusedHere = refuse;
}

void PythonHost::requireScriptsAllowed() {
    if (scriptsRefusedHere) {
        // The window's own thread must stay free to paint and to cancel.
        throw CommandError(QStringLiteral("ERROR: SCRIPTS RUN ONLY IN THE BACKGROUND"));
    }
}

ScriptEscape PythonHost::run(const QString& runText, const HostFunctions& functions) {
    return run(RunText(runText), functions);
}

ScriptEscape PythonHost::run(const RunText& runText, const HostFunctions& functions) {
    requireScriptsAllowed();
    Interpreter& in = interpreter();
    py::gil_scoped_acquire gil;
    if (cancelStands()) {
        // A cancelled command runs nothing more.
        ScriptEscape cancelled;
        cancelled.escaped = true;
        cancelled.errorRepr = QStringLiteral("KeyboardInterrupt()");
        cancelled.typeRepr = QStringLiteral("<class 'KeyboardInterrupt'>");
        return cancelled;
    }
    FrameLogs::TEXT_EXEC = runText.text;
    // What the host printed so far comes before what the script prints.
    std::cout.flush();
    std::fflush(stdout);

    ScriptEscape escape;
    const int recursionLimit = Py_GetRecursionLimit();
    // The host functions of this run: a script may keep one (in a module,
    // in sys), but once the run has ended calling it raises instead of
    // reaching the host's state of a run that is gone.
    const auto valid = std::make_shared<bool>(true);
    struct Invalidate {
        std::shared_ptr<bool> valid;
        ~Invalidate() { *valid = false; }
    } invalidate{valid};
    {
        py::dict globals;
        try {
            globals["__builtins__"] = in.builtins;
            globals["FrameLogs"] = in.makeFrameLogs(in.host);
            globals["helpersys"] = in.sys;
            globals["helpertraceback"] = in.traceback;
            globals["helperlinecache"] = in.linecache;
            for (const auto& [name, fn] : functions)
                globals[toPyStr(name)] = hostFunctionObject(name, fn, valid);
        } catch (py::error_already_set& e) {
            e.restore();
            return takeEscape();
        }
        RunSource source = runSource(runText);
        // The interpreter takes the text as a C string: a NUL byte would cut
        // it short and the rest would silently not run.
        if (const qsizetype nul = source.text.indexOf(QChar(0)); nul >= 0) {
            escape.escaped = true;
            escape.row = source.text.mid(0, nul).count(u'\n') + 1;
            escape.errorRepr =
                QStringLiteral("ValueError('the script text holds a NUL byte at line %1')")
                    .arg(escape.row);
            escape.typeRepr = QStringLiteral("<class 'ValueError'>");
            PyDict_Clear(globals.ptr());
            return escape;
        }
        in.restoreBuiltins();
        restoreHostSignals();
        sectionLines = std::move(source.sectionLines);
        RunProgress::sectionsTotal.store(static_cast<int>(sectionLines.size()));
        RunProgress::sectionsDone.store(0);
        const auto started = std::chrono::steady_clock::now();
        bool annotationsFirst = false;
        std::vector<py::object> pieces =
            compileRunText(source, compileCacheOn(), &annotationsFirst);
        source = RunSource();  // the pieces hold what they need
        bool failed = pieces.empty();
        if (!failed && annotationsFirst &&
            !PyDict_GetItemString(globals.ptr(), "__annotations__")) {
            // What the whole text's first instruction would do.
            py::dict annotations;
            PyDict_SetItemString(globals.ptr(), "__annotations__", annotations.ptr());
        }
        PyFrameObject* const outerCaller = std::exchange(callerFrame, PyEval_GetFrame());
        running = true;
        enterRun();
        const pid_t pid = getpid();
        for (py::object& piece : pieces) {
            // A piece is let go once it ran: the values an atto's piece holds
            // as its constants go with it, not at the end of the run.
            const py::object code = std::move(piece);
            PyObject* result = PyEval_EvalCode(code.ptr(), globals.ptr(), globals.ptr());
            if (getpid() != pid)
                endForkedChild(in, result != nullptr);
            if (!result) {
                failed = true;
                break;
            }
            Py_DECREF(result);
        }
        leaveRun();
        running = false;
        callerFrame = outerCaller;
        spentInInterpreter += std::chrono::steady_clock::now() - started;
        if (failed)
            escape = takeEscape();
        pieces.clear();
        forgetFrameLines();
        // Let go of what the run defined now, not at some later collection.
        PyDict_Clear(globals.ptr());
    }
    Py_SetRecursionLimit(recursionLimit);
    flushScriptOutput(in);
    PyErr_Clear();
    return escape;
}

std::pair<long long, long long> PythonHost::callerLines() {
    // Two lines only, each in time that does not grow with the script: the
    // innermost frame of a script text and the outermost frame.
    long long inner = 0;
    PyFrameObject* frame = PyEval_GetFrame();
    Py_XINCREF(frame);
    while (frame) {
        if (inner == 0) {
            PyCodeObject* code = PyFrame_GetCode(frame);
            if (PyUnicode_CompareWithASCIIString(code->co_filename, "<dynamic_call>") == 0)
                inner = frameLine(frame);
            PyErr_Clear();
            Py_DECREF(code);
        }
        PyFrameObject* back = PyFrame_GetBack(frame);
        if (isRunTextCaller(back))
            break;
        Py_DECREF(frame);
        frame = back;
    }
    const long long outer = frame ? frameLine(frame) : 0;
    Py_XDECREF(frame);
    return {outer, inner};
}

void PythonHost::setCaches(bool on) {
    interpreter();
    setCompileCacheOn(on);
}

void PythonHost::clearCaches() {
    interpreter();
    py::gil_scoped_acquire gil;
    clearSectionCache();
    clearCompileCache();
    diskCache().reopen();
}

void PythonHost::logEscape(const ScriptEscape& escape) {
    if (escape.escaped)
        FrameLogs::AddLogError(escape.errorRepr, escape.typeRepr, escape.row);
}

}  // namespace core
