#include "core/scripting/frame_lines.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace core {

namespace {

// Code of at most this many code units is looked up directly: its table
// is short enough to walk.
constexpr Py_ssize_t kSmallCode = 512;

// Where each range of instructions starts (byte offset) and its line (-1
// for none), in order; the code is held so that its address stays its own.
struct LineRanges {
    PyObject* code = nullptr;
    std::vector<int> starts;
    std::vector<int> lines;
};

std::unordered_map<PyCodeObject*, LineRanges>& tables() {
    static auto* known = new std::unordered_map<PyCodeObject*, LineRanges>;
    return *known;
}

// The ranges the code's co_lines() gives; empty when it fails.
LineRanges rangesOf(PyCodeObject* code) {
    LineRanges ranges;
    PyObject* iterator =
        PyObject_CallMethod(reinterpret_cast<PyObject*>(code), "co_lines", nullptr);
    if (!iterator) {
        PyErr_Clear();
        return ranges;
    }
    while (PyObject* entry = PyIter_Next(iterator)) {
        if (PyTuple_Check(entry) && PyTuple_GET_SIZE(entry) == 3) {
            PyObject* line = PyTuple_GET_ITEM(entry, 2);
            ranges.starts.push_back(static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(entry, 0))));
            ranges.lines.push_back(line == Py_None ? -1 : static_cast<int>(PyLong_AsLong(line)));
        }
        Py_DECREF(entry);
    }
    Py_DECREF(iterator);
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return {};
    }
    return ranges;
}

}  // namespace

long long frameLine(PyFrameObject* frame) {
    PyCodeObject* code = PyFrame_GetCode(frame);
    if (Py_SIZE(code) <= kSmallCode) {
        Py_DECREF(code);
        return PyFrame_GetLineNumber(frame);
    }
    auto found = tables().find(code);
    if (found == tables().end()) {
        LineRanges ranges = rangesOf(code);
        if (ranges.starts.empty()) {
            Py_DECREF(code);
            return PyFrame_GetLineNumber(frame);
        }
        Py_INCREF(code);
        ranges.code = reinterpret_cast<PyObject*>(code);
        found = tables().emplace(code, std::move(ranges)).first;
    }
    const int lasti = PyFrame_GetLasti(frame);
    long long line = code->co_firstlineno;
    Py_DECREF(code);
    if (lasti < 0)
        return line;
    const LineRanges& r = found->second;
    const auto after = std::upper_bound(r.starts.begin(), r.starts.end(), lasti);
    if (after == r.starts.begin())
        return -1;
    return r.lines[static_cast<std::size_t>(after - r.starts.begin() - 1)];
}

void forgetFrameLines() {
    for (auto& [code, ranges] : tables())
        Py_DECREF(ranges.code);
    tables().clear();
}

}  // namespace core
