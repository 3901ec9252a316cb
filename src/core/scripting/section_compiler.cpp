#include "core/scripting/section_compiler.h"

#include "core/scripting/disk_cache.h"

#include <QCryptographicHash>
#include <QHash>

#include <cstring>
#include <list>
#include <unordered_map>

namespace py = pybind11;

namespace core {

namespace {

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

}  // namespace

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

void clearSectionCache() {
    sectionCache().clear();
}

}  // namespace core
