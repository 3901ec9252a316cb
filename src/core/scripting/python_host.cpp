// Python headers come first: Qt's keywords clash with them.
#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include <marshal.h>

#include "core/scripting/python_host.h"

#include "core/log/frame_logs.h"
#include "core/store/value_literal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <unordered_map>
#include <vector>

#include <pthread.h>

namespace py = pybind11;

namespace core {

namespace {

// ---- Texts across the boundary. UTF-16 with surrogatepass keeps every
// character, lone surrogates included.

QString toQString(py::handle obj) {
    py::str s = py::str(obj);
    PyObject* bytes = PyUnicode_AsEncodedString(s.ptr(), "utf-16-le", "surrogatepass");
    if (!bytes)
        throw py::error_already_set();
    const QString out = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(PyBytes_AS_STRING(bytes)), PyBytes_GET_SIZE(bytes) / 2);
    Py_DECREF(bytes);
    return out;
}

py::str toPyStr(const QString& s) {
    int order = -1;  // little-endian
    PyObject* obj = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(s.utf16()), s.size() * 2,
                                          "surrogatepass", &order);
    if (!obj)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(obj);
}

// ---- Values across the boundary.

Value toValue(py::handle obj, int depth = 0) {
    if (depth > kMaxLiteralDepth)
        throw py::value_error("value nested too deeply");
    if (obj.is_none())
        return Value();
    if (PyBool_Check(obj.ptr()))
        return Value(obj.ptr() == Py_True);
    if (PyLong_Check(obj.ptr())) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
        if (overflow != 0)
            throw py::value_error("integer out of the 64-bit range");
        return Value(v);
    }
    if (PyFloat_Check(obj.ptr()))
        return Value(PyFloat_AS_DOUBLE(obj.ptr()));
    if (PyUnicode_Check(obj.ptr()))
        return Value(toQString(obj));
    if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr())) {
        List items;
        for (py::handle item : obj)
            items.push_back(toValue(item, depth + 1));
        return Value::makeList(std::move(items));
    }
    if (PyDict_Check(obj.ptr())) {
        Dict dict;
        for (auto [k, v] : py::reinterpret_borrow<py::dict>(obj)) {
            if (!PyUnicode_Check(k.ptr()))
                throw py::type_error("dictionary keys must be texts");
            dict.set(toQString(k), toValue(v, depth + 1));
        }
        return Value::makeDict(std::move(dict));
    }
    throw py::type_error(("a text, number, list or dictionary was expected, not " +
                          std::string(Py_TYPE(obj.ptr())->tp_name))
                             .c_str());
}

py::object toPython(const Value& v) {
    switch (v.type()) {
        case Value::Type::None:
            return py::none();
        case Value::Type::Bool:
            return py::bool_(v.toBool());
        case Value::Type::Int:
            return py::int_(v.toInt());
        case Value::Type::Float:
            return py::float_(v.toFloat());
        case Value::Type::Text:
            return toPyStr(v.text());
        case Value::Type::List: {
            py::list out;
            for (const Value& item : v.list())
                out.append(toPython(item));
            return out;
        }
        case Value::Type::Dict: {
            py::dict out;
            for (const auto& [k, item] : v.dict())
                out[toPyStr(k)] = toPython(item);
            return out;
        }
    }
    return py::none();
}

long long rowOf(py::handle row) {
    if (!PyLong_Check(row.ptr()))
        return 0;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(row.ptr(), &overflow);
    return overflow ? 0 : v;
}

QString reprOf(py::handle obj) {
    PyObject* r = PyObject_Repr(obj.ptr());
    if (!r) {
        PyErr_Clear();
        return QStringLiteral("<unprintable object>");
    }
    const QString out = toQString(r);
    Py_DECREF(r);
    return out;
}

}  // namespace

}  // namespace core

// The host side of FrameLogs as scripts see it. Each run gets a fresh
// class built from these functions, so nothing a script does to the class
// outlives the run; its fields are properties over the host's own state.
namespace core {
namespace {

std::atomic<bool> cancelFlag{false};
pthread_t scriptThread{};
int cancelSignal = SIGINT;

// Whether a run text runs now, and the lines where its sections start (a
// check point set at the top level), for the progress.
bool running = false;
std::vector<long long> sectionLines;

// A check point was set: when the top level of the run text set it, that
// section has started.
void noteSection() {
    if (!running || sectionLines.empty())
        return;
    // The setter is called through the class property, so the run text's
    // frame, the outermost one, is one or two frames up.
    PyFrameObject* frame = PyEval_GetFrame();
    Py_XINCREF(frame);
    for (int depth = 0; frame && depth < 4; ++depth) {
        PyFrameObject* back = PyFrame_GetBack(frame);
        if (!back) {
            const long long line = PyFrame_GetLineNumber(frame);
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

// ---- Run texts compiled in sections.
//
// A run text is a header, then one section per atto or script, each opened
// by a check point at the top level. Compiled one by one, each section is
// small (the interpreter's syntax tree of a whole 40 MB text takes a
// gigabyte), a section that did not change since an earlier run is taken
// from the cache, and a traceback walks one section's position table only.
// Every section is compiled before any runs, each gets its true first line,
// and all run in order in one namespace: lines, rows and effects are those
// of the whole text. When a section does not compile by itself (a statement
// or bracket that goes on into the next one, a future import), the whole
// text is compiled as one piece instead, so errors are exactly as always.

// Code objects compiled at line 1, by section text, least recently used
// first out; at most kSectionCacheBytes of section text.
class SectionCache {
  public:
    static constexpr qsizetype kSectionCacheBytes = 256 * 1024 * 1024;

    PyObject* find(const QByteArray& text) {
        const auto at = entries_.find(text);
        if (at == entries_.end())
            return nullptr;
        order_.splice(order_.end(), order_, at->second.place);
        return at->second.code;
    }
    void clear() {
        for (auto& [text, entry] : entries_)
            Py_DECREF(entry.code);
        entries_.clear();
        order_.clear();
        bytes_ = 0;
    }
    void add(const QByteArray& text, PyObject* code) {
        if (text.size() > kSectionCacheBytes)
            return;
        while (!order_.empty() && bytes_ + text.size() > kSectionCacheBytes) {
            const auto oldest = entries_.find(order_.front());
            bytes_ -= oldest->first.size();
            Py_DECREF(oldest->second.code);
            entries_.erase(oldest);
            order_.pop_front();
        }
        Py_INCREF(code);
        order_.push_back(text);
        entries_.emplace(text, Entry{code, std::prev(order_.end())});
        bytes_ += text.size();
    }

  private:
    struct Entry {
        PyObject* code;
        std::list<QByteArray>::iterator place;
    };
    std::unordered_map<QByteArray, Entry> entries_;
    std::list<QByteArray> order_;
    qsizetype bytes_ = 0;
};

// Compiled sections on disk, so that a new process (the batch program in a
// pipeline, the window after a restart) starts warm: one file per section,
// named by the SHA-256 of the interpreter's version and the section, in the
// user's cache folder ($CORVANE_CACHE_DIR, or corvane/scripts in the
// per-user cache location) with owner-only rights. A file that is damaged,
// foreign or of another interpreter is ignored and written anew. Past
// kDiskCacheBytes the least recently used files go.
class DiskSectionCache {
  public:
    static constexpr qint64 kDiskCacheBytes = 512LL * 1024 * 1024;

    // The cached code of the section, or null.
    PyObject* load(const QByteArray& key) {
        const QString folder = ready();
        if (folder.isEmpty())
            return nullptr;
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(key.toHex()));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray data = file.readAll();
        file.close();
        const QByteArray head = header(key);
        if (!data.startsWith(head))
            return nullptr;
        PyObject* code = PyMarshal_ReadObjectFromString(data.constData() + head.size(),
                                                        data.size() - head.size());
        if (!code || !PyCode_Check(code)) {
            Py_XDECREF(code);
            PyErr_Clear();
            return nullptr;
        }
        // Recently used: the trimming keeps it.
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return code;
    }

    void store(const QByteArray& key, PyObject* code) {
        const QString folder = ready();
        if (folder.isEmpty())
            return;
        PyObject* bytes = PyMarshal_WriteObjectToString(code, Py_MARSHAL_VERSION);
        if (!bytes) {
            PyErr_Clear();
            return;
        }
        const QString name = folder + QLatin1Char('/') + QString::fromLatin1(key.toHex());
        QFile part(name + QStringLiteral(".part%1").arg(QCoreApplication::applicationPid()));
        if (part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QByteArray head = header(key);
            const bool written = part.write(head) == head.size() &&
                                 part.write(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes)) ==
                                     PyBytes_GET_SIZE(bytes);
            part.close();
            if (!written || std::rename(QFile::encodeName(part.fileName()).constData(),
                                        QFile::encodeName(name).constData()) != 0) {
                part.remove();
            } else {
                written_ += head.size() + PyBytes_GET_SIZE(bytes);
            }
        }
        Py_DECREF(bytes);
        if (written_ > kDiskCacheBytes / 8) {
            written_ = 0;
            trim(folder);
        }
    }

  private:
    // The folder, created with owner-only rights; empty when it cannot be.
    QString ready() {
        QString folder = qEnvironmentVariable("CORVANE_CACHE_DIR");
        if (folder.isEmpty()) {
            const QString base =
                QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
            if (base.isEmpty())
                return {};
            folder = base + QStringLiteral("/corvane/scripts");
        }
        if (folder != folder_) {
            if (!QDir().mkpath(folder))
                return {};
            QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            folder_ = folder;
            trim(folder);
        }
        return folder_;
    }

    static QByteArray header(const QByteArray& key) {
        return QByteArrayLiteral("CORVANE SECTION\n") + QByteArray(Py_GetVersion()) + '\n' + key;
    }

    // Removes the least recently used files past the cap.
    static void trim(const QString& folder) {
        QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);  // newest first
        qint64 total = 0;
        for (const QFileInfo& f : files)
            total += f.size();
        while (total > kDiskCacheBytes * 3 / 4 && !files.isEmpty()) {
            total -= files.last().size();
            QFile::remove(files.last().filePath());
            files.removeLast();
        }
    }

    QString folder_;
    qint64 written_ = 0;
};

DiskSectionCache& diskCache() {
    static auto* cache = new DiskSectionCache;
    return *cache;
}

SectionCache& sectionCache() {
    static auto* cache = new SectionCache;
    return *cache;
}

// The code moved down by `lines` lines, functions and classes in it too.
PyObject* shiftedCode(PyObject* code, int lines) {
    auto* c = reinterpret_cast<PyCodeObject*>(code);
    PyObject* consts = PyObject_GetAttrString(code, "co_consts");
    if (!consts)
        return nullptr;
    PyObject* newConsts = nullptr;
    const Py_ssize_t n = PyTuple_GET_SIZE(consts);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyTuple_GET_ITEM(consts, i);
        if (!PyCode_Check(item))
            continue;
        if (!newConsts) {
            // A copy: the cached code's own constants must stay as they are.
            newConsts = PyTuple_New(n);
            if (!newConsts)
                break;
            for (Py_ssize_t k = 0; k < n; ++k) {
                PyObject* kept = PyTuple_GET_ITEM(consts, k);
                Py_INCREF(kept);
                PyTuple_SET_ITEM(newConsts, k, kept);
            }
        }
        PyObject* moved = shiftedCode(item, lines);
        if (!moved) {
            Py_CLEAR(newConsts);
            break;
        }
        Py_DECREF(PyTuple_GET_ITEM(newConsts, i));
        PyTuple_SET_ITEM(newConsts, i, moved);
    }
    if (PyErr_Occurred()) {
        Py_DECREF(consts);
        return nullptr;
    }
    PyObject* replace = PyObject_GetAttrString(code, "replace");
    PyObject* args = PyTuple_New(0);
    PyObject* kwargs = PyDict_New();
    PyObject* first = PyLong_FromLong(c->co_firstlineno + lines);
    PyObject* out = nullptr;
    if (replace && args && kwargs && first &&
        PyDict_SetItemString(kwargs, "co_firstlineno", first) == 0 &&
        (!newConsts || PyDict_SetItemString(kwargs, "co_consts", newConsts) == 0))
        out = PyObject_Call(replace, args, kwargs);
    Py_XDECREF(first);
    Py_XDECREF(kwargs);
    Py_XDECREF(args);
    Py_XDECREF(replace);
    Py_XDECREF(newConsts);
    Py_DECREF(consts);
    return out;
}

// Where the sections of a run text start: the line (from 1) and the byte
// offset of each check point set at the top level.
struct SectionStarts {
    std::vector<long long> lines;
    std::vector<qsizetype> offsets;
};

SectionStarts sectionStarts(const QByteArray& source) {
    static const QByteArray marker("FrameLogs.CHECK_POINT");
    SectionStarts starts;
    long long line = 1;
    for (qsizetype at = 0; at < source.size();) {
        if (source.size() - at >= marker.size() &&
            std::memcmp(source.constData() + at, marker.constData(), marker.size()) == 0) {
            starts.lines.push_back(line);
            starts.offsets.push_back(at);
        }
        const void* end = std::memchr(source.constData() + at, '\n', source.size() - at);
        if (!end)
            break;
        at = static_cast<const char*>(end) - source.constData() + 1;
        ++line;
    }
    return starts;
}

// The compiled run text: its sections in order, or the whole text as one.
// Empty with the error set when it does not compile.
std::vector<py::object> compileRunText(const QByteArray& source, const SectionStarts& starts,
                                       bool useSections) {
    auto whole = [&source]() -> std::vector<py::object> {
        PyObject* code = Py_CompileString(source.constData(), "<string>", Py_file_input);
        if (!code)
            return {};
        return {py::reinterpret_steal<py::object>(code)};
    };
    if (!useSections || starts.lines.empty())
        return whole();
    // The header is the text before the first section.
    std::vector<std::pair<long long, qsizetype>> cuts;  // first line, offset
    if (starts.offsets.front() > 0)
        cuts.emplace_back(1, 0);
    for (std::size_t i = 0; i < starts.lines.size(); ++i)
        cuts.emplace_back(starts.lines[i], starts.offsets[i]);
    std::vector<py::object> codes;
    codes.reserve(cuts.size());
    // A coding comment counts on the first two lines of the whole text only.
    PyCompilerFlags later{};
    later.cf_flags = PyCF_IGNORE_COOKIE;
    later.cf_feature_version = PY_MINOR_VERSION;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const qsizetype from = cuts[i].second;
        const qsizetype to = i + 1 < cuts.size() ? cuts[i + 1].second : source.size();
        const QByteArray text = source.mid(from, to - from);
        if (i > 0 && text.contains("__future__"))
            return whole();
        // The first section keeps its coding comment, so it has keys of its own.
        const QByteArray key = (i == 0 ? QByteArrayLiteral("H") : QByteArrayLiteral("S")) + text;
        PyObject* code = sectionCache().find(key);
        if (code) {
            Py_INCREF(code);
        } else {
            const QByteArray digest = QCryptographicHash::hash(
                QByteArray(Py_GetVersion()) + '\0' + key, QCryptographicHash::Sha256);
            code = diskCache().load(digest);
            if (!code) {
                code = Py_CompileStringExFlags(text.constData(), "<string>", Py_file_input,
                                               i > 0 ? &later : nullptr, -1);
                if (!code) {
                    PyErr_Clear();
                    return whole();
                }
                diskCache().store(digest, code);
            }
            sectionCache().add(key, code);
        }
        const int shift = static_cast<int>(cuts[i].first - 1);
        if (shift != 0) {
            PyObject* moved = shiftedCode(code, shift);
            Py_DECREF(code);
            if (!moved) {
                PyErr_Clear();
                return whole();
            }
            code = moved;
        }
        codes.push_back(py::reinterpret_steal<py::object>(code));
    }
    return codes;
}

// Raises KeyboardInterrupt at every line once a cancel is requested.
int raiseOnCancel(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (cancelFlag.load() && what == PyTrace_LINE) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return -1;
    }
    return 0;
}

}  // namespace
}  // namespace core

PYBIND11_EMBEDDED_MODULE(_corvane_host, m) {
    using core::FrameLogs;
    // The signal handler of runs that can be cancelled. Ctrl+C cancels by
    // itself; the wake-up signal of requestCancel only while its cancel
    // stands (one that arrives after its run has ended cancels nothing).
    m.def("cancel_run", [](int signum, py::handle) {
        if (signum != SIGINT && !core::cancelFlag.load())
            return;
        core::cancelFlag.store(true);
        PyEval_SetTrace(core::raiseOnCancel, nullptr);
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
    m.def("get_TEXT_EXEC", [] { return core::toPyStr(FrameLogs::TEXT_EXEC); });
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

// ---- compile() with each distinct text compiled once.
//
// Run texts call compile(text, "<dynamic_call>", "exec") once per atto, and
// most attos share their text. A code object is immutable, so handing out
// the one compiled before is safe. Anything but the plain form (a text
// source, positional arguments, no AST request) goes to the interpreter's
// own compile unchanged, and so does every failure: errors are raised as
// they always are and never kept. The cache holds at most kCompileCacheChars
// characters of source; when full it starts again empty.

constexpr Py_ssize_t kCompileCacheChars = 64 * 1024 * 1024;
PyObject* builtinCompile = nullptr;  // the interpreter's compile
PyObject* compiledTexts = nullptr;   // key tuple -> code object
Py_ssize_t compiledChars = 0;
bool compileCacheOn = true;

PyObject* cachedCompile(PyObject*, PyObject* args, PyObject* kwargs) {
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    const bool plain = compileCacheOn && (!kwargs || PyDict_GET_SIZE(kwargs) == 0) && n >= 3 &&
                       n <= 6 && PyUnicode_CheckExact(PyTuple_GET_ITEM(args, 0)) &&
                       PyUnicode_CheckExact(PyTuple_GET_ITEM(args, 1)) &&
                       PyUnicode_CheckExact(PyTuple_GET_ITEM(args, 2));
    long flags = 0;
    int dontInherit = 0;
    long optimize = -1;
    bool cacheable = plain;
    if (cacheable && n >= 4) {
        PyObject* f = PyTuple_GET_ITEM(args, 3);
        cacheable = PyLong_CheckExact(f);
        if (cacheable) {
            flags = PyLong_AsLong(f);
            cacheable = !PyErr_Occurred() && (flags & PyCF_ONLY_AST) == 0;
            PyErr_Clear();
        }
    }
    if (cacheable && n >= 5) {
        dontInherit = PyObject_IsTrue(PyTuple_GET_ITEM(args, 4));
        cacheable = dontInherit >= 0;
        PyErr_Clear();
    }
    if (cacheable && n >= 6) {
        PyObject* o = PyTuple_GET_ITEM(args, 5);
        cacheable = PyLong_CheckExact(o);
        if (cacheable) {
            optimize = PyLong_AsLong(o);
            cacheable = !PyErr_Occurred();
            PyErr_Clear();
        }
    }
    if (!cacheable)
        return PyObject_Call(builtinCompile, args, kwargs);
    // The future features compile inherits from the calling code.
    long inherited = 0;
    if (!dontInherit) {
        if (PyFrameObject* frame = PyEval_GetFrame()) {
            PyCodeObject* code = PyFrame_GetCode(frame);
            inherited = code->co_flags & PyCF_MASK;
            Py_DECREF(code);
        }
    }
    PyObject* key = Py_BuildValue("(OOOll)", PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1),
                                  PyTuple_GET_ITEM(args, 2), flags | inherited, optimize);
    if (!key)
        return nullptr;
    if (PyObject* hit = PyDict_GetItemWithError(compiledTexts, key)) {
        Py_DECREF(key);
        Py_INCREF(hit);
        return hit;
    }
    if (PyErr_Occurred()) {
        Py_DECREF(key);
        return nullptr;
    }
    PyObject* code = PyObject_Call(builtinCompile, args, kwargs);
    if (code && PyCode_Check(code)) {
        const Py_ssize_t chars = PyUnicode_GET_LENGTH(PyTuple_GET_ITEM(args, 0));
        if (compiledChars + chars > kCompileCacheChars) {
            PyDict_Clear(compiledTexts);
            compiledChars = 0;
        }
        if (chars <= kCompileCacheChars && PyDict_SetItem(compiledTexts, key, code) == 0)
            compiledChars += chars;
        PyErr_Clear();
    }
    Py_DECREF(key);
    return code;
}

PyMethodDef cachedCompileDef = {
    "compile", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(cachedCompile)),
    METH_VARARGS | METH_KEYWORDS, nullptr};

// Puts the caching compile into the builtins, keeping the original's doc.
void installCompileCache(PyObject* builtinsModule) {
    const QByteArray setting = qgetenv("CORVANE_SCRIPT_CACHE").trimmed().toLower();
    compileCacheOn = !(setting == "0" || setting == "off" || setting == "no");
    PyObject* dict = PyModule_GetDict(builtinsModule);  // borrowed
    builtinCompile = PyDict_GetItemString(dict, "compile");
    Py_XINCREF(builtinCompile);
    compiledTexts = PyDict_New();
    if (!builtinCompile || !compiledTexts)
        throw py::error_already_set();
    // The doc text lives as long as the process: the definition points into it.
    if (PyObject* doc = PyObject_GetAttrString(builtinCompile, "__doc__");
        doc && PyUnicode_Check(doc))
        cachedCompileDef.ml_doc = PyUnicode_AsUTF8(doc);
    PyErr_Clear();
    PyObject* fn = PyCFunction_NewEx(&cachedCompileDef, nullptr, PyUnicode_FromString("builtins"));
    if (!fn)
        throw py::error_already_set();
    PyDict_SetItemString(dict, "compile", fn);
    Py_DECREF(fn);
}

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
        // Signal handlers stay the host's: Ctrl-C is not turned into a
        // KeyboardInterrupt inside scripts.
        py::initialize_interpreter(false);
        auto* s = new Interpreter;
        py::dict scope;
        scope["__builtins__"] = py::module_::import("builtins");
        py::exec(kFactorySource, scope);
        s->makeFrameLogs = scope["make_frame_logs"];
        s->host = py::module_::import("_corvane_host");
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
        // Whichever thread runs a script next takes the lock then.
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

ScriptEscape PythonHost::run(const QString& runText, const HostFunctions& functions) {
    Interpreter& in = interpreter();
    py::gil_scoped_acquire gil;
    if (cancelFlag.load()) {
        // A cancelled command runs nothing more.
        ScriptEscape cancelled;
        cancelled.escaped = true;
        cancelled.errorRepr = QStringLiteral("KeyboardInterrupt()");
        cancelled.typeRepr = QStringLiteral("<class 'KeyboardInterrupt'>");
        return cancelled;
    }
    FrameLogs::TEXT_EXEC = runText;
    // What the host printed so far comes before what the script prints.
    std::cout.flush();
    std::fflush(stdout);

    ScriptEscape escape;
    const int recursionLimit = Py_GetRecursionLimit();
    {
        py::dict globals;
        try {
            globals["__builtins__"] = in.builtins;
            globals["FrameLogs"] = in.makeFrameLogs(in.host);
            globals["helpersys"] = in.sys;
            globals["helpertraceback"] = in.traceback;
            globals["helperlinecache"] = in.linecache;
            for (const auto& [name, fn] : functions) {
                HostFunction call = fn;
                globals[toPyStr(name)] = py::cpp_function([call](py::args args, py::kwargs kwargs) {
                    List values;
                    for (py::handle a : args)
                        values.push_back(toValue(a));
                    Dict named;
                    for (auto [k, v] : kwargs)
                        named.set(toQString(k), toValue(v));
                    return toPython(call(values, named));
                });
            }
        } catch (py::error_already_set& e) {
            e.restore();
            return takeEscape();
        }
        const QByteArray source = runText.toUtf8();
        // The interpreter takes the text as a C string: a NUL byte would cut
        // it short and the rest would silently not run.
        if (const qsizetype nul = source.indexOf('\0'); nul >= 0) {
            escape.escaped = true;
            escape.row = source.left(nul).count('\n') + 1;
            escape.errorRepr =
                QStringLiteral("ValueError('the script text holds a NUL byte at line %1')")
                    .arg(escape.row);
            escape.typeRepr = QStringLiteral("<class 'ValueError'>");
            PyDict_Clear(globals.ptr());
            return escape;
        }
        in.restoreBuiltins();
        const SectionStarts starts = sectionStarts(source);
        sectionLines = starts.lines;
        RunProgress::sectionsTotal.store(static_cast<int>(sectionLines.size()));
        RunProgress::sectionsDone.store(0);
        const auto started = std::chrono::steady_clock::now();
        const std::vector<py::object> codes = compileRunText(source, starts, compileCacheOn);
        bool failed = codes.empty();
        running = true;
        for (const py::object& code : codes) {
            PyObject* result = PyEval_EvalCode(code.ptr(), globals.ptr(), globals.ptr());
            if (!result) {
                failed = true;
                break;
            }
            Py_DECREF(result);
        }
        running = false;
        spentInInterpreter += std::chrono::steady_clock::now() - started;
        if (failed)
            escape = takeEscape();
        // Let go of what the run defined now, not at some later collection.
        PyDict_Clear(globals.ptr());
    }
    Py_SetRecursionLimit(recursionLimit);
    if (cancelFlag.load())
        PyEval_SetTrace(nullptr, nullptr);
    flushScriptOutput(in);
    PyErr_Clear();
    return escape;
}

std::pair<long long, long long> PythonHost::callerLines() {
    long long outer = 0;
    long long inner = 0;
    PyFrameObject* frame = PyEval_GetFrame();
    Py_XINCREF(frame);
    while (frame) {
        const long long line = PyFrame_GetLineNumber(frame);
        outer = line;
        if (inner == 0) {
            PyCodeObject* code = PyFrame_GetCode(frame);
            const char* file = PyUnicode_AsUTF8(code->co_filename);
            if (file && std::strcmp(file, "<dynamic_call>") == 0)
                inner = line;
            PyErr_Clear();
            Py_DECREF(code);
        }
        PyFrameObject* back = PyFrame_GetBack(frame);
        Py_DECREF(frame);
        frame = back;
    }
    return {outer, inner};
}

void PythonHost::setCaches(bool on) {
    interpreter();
    compileCacheOn = on;
}

void PythonHost::clearCaches() {
    interpreter();
    py::gil_scoped_acquire gil;
    sectionCache().clear();
    PyDict_Clear(compiledTexts);
    compiledChars = 0;
}

void PythonHost::enableCancel(int signal) {
    interpreter();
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

void PythonHost::logEscape(const ScriptEscape& escape) {
    if (escape.escaped)
        FrameLogs::AddLogError(escape.errorRepr, escape.typeRepr, escape.row);
}

}  // namespace core
