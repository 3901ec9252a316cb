/*
 * Carries texts and values between Python objects and the host's QString and Value. toValue and
 * toPython walk lists and dictionaries recursively in opposite directions and leave the texts to
 * the string helpers; a tuple becomes a list and comes back as one. Failed value conversions leave
 * as C++ exceptions that pybind11 can hand to Python, while rowOf and reprOf have fallback results
 * for input they cannot use.
 */
#include "core/scripting/python_bridge.h"

#include <cstdint>
#include <utility>

#include "core/store/value_literal.h"

namespace py = pybind11;

namespace core {

// ---- Texts across the boundary. UTF-16 with surrogatepass keeps every
// character, lone surrogates included.

QString toQString(py::handle obj) {
    // A text held in one or two bytes per character is copied as it is.
    if (PyUnicode_CheckExact(obj.ptr())) {
        PyObject* text = obj.ptr();
        const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
        if (PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) {
            return QString::fromLatin1(static_cast<const char*>(PyUnicode_DATA(text)), length);
        }
        // Two-byte storage holds no character above U+FFFF, so its units are already UTF-16.
        // Four-byte texts go through the encoder below, which splits such characters: U+1F600
        // becomes D83D DE00.
        if (PyUnicode_KIND(text) == PyUnicode_2BYTE_KIND) {
            return QString::fromUtf16(static_cast<const char16_t*>(PyUnicode_DATA(text)), length);
        }
    }
    py::str s = py::str(obj);
    // Naming the byte order keeps the encoder from writing a byte order mark in front.
    PyObject* bytes = PyUnicode_AsEncodedString(s.ptr(), "utf-16-le", "surrogatepass");
    if (!bytes)
        throw py::error_already_set();
    const QString out = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(PyBytes_AS_STRING(bytes)), PyBytes_GET_SIZE(bytes) / 2);
    Py_DECREF(bytes);
    return out;
}

// Returns a new reference, or null with the Python error set; toPyStr turns that into an
// exception.
PyObject* newPyStr(const QString& s) {
    int order = -1;  // little-endian
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(s.utf16()), s.size() * 2,
                                 "surrogatepass", &order);
}

py::str toPyStr(const QString& s) {
    PyObject* obj = newPyStr(s);
    if (!obj)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(obj);
}

// ---- Values across the boundary.

namespace {

// The text of a Python string; an interned one (a name or a short constant
// of a script, passed again and again to the host's functions) is converted
// once and kept with a reference to it, so its address stands for it while
// it is kept. Only called with the interpreter's lock held.
QString internedText(PyObject* text) {
    // Other texts are not kept: without a held reference, an address can be reused for a different
    // text.
    if (!PyUnicode_CheckExact(text) || PyUnicode_CHECK_INTERNED(text) == 0)
        return toQString(text);
    struct Slot {
        PyObject* text = nullptr;
        QString value;
    };
    static Slot slots[512];
    // The low four address bits hardly vary between objects, so they are dropped: 0x1230 gives
    // 0x123, slot 291. Texts 8192 bytes apart share a slot and replace each other.
    Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(text) >> 4) % 512];
    if (slot.text != text) {
        // Converted before the slot is touched, so an exception leaves the old entry whole.
        QString value = toQString(text);
        Py_INCREF(text);
        Py_XDECREF(slot.text);
        slot.text = text;
        slot.value = std::move(value);
    }
    return slot.value;
}

}  // namespace

Value toValue(py::handle obj, int depth) {
    // This also ends the walk of a list that contains itself.
    if (depth > kMaxLiteralDepth)
        throw py::value_error("value nested too deeply");
    if (obj.is_none())
        return Value();
    // Must come before the integer test: Python's bool is a kind of int, and True would arrive as
    // 1.
    if (PyBool_Check(obj.ptr()))
        return Value(obj.ptr() == Py_True);
    if (PyLong_Check(obj.ptr())) {
        // Too large a number, such as 2**63, sets this flag and raises no Python error, so the
        // exception is made here.
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
        if (overflow != 0)
            throw py::value_error("integer out of the 64-bit range");
        return Value(v);
    }
    if (PyFloat_Check(obj.ptr()))
        return Value(PyFloat_AS_DOUBLE(obj.ptr()));
    if (PyUnicode_Check(obj.ptr()))
        return Value(internedText(obj.ptr()));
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

// Gives 0 for anything but an integer and for one beyond 64 bits, without raising.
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
        // The error is cleared so that the fallback text does not return with an exception still
        // pending.
        PyErr_Clear();
        return QStringLiteral("<unprintable object>");
    }
    const QString out = toQString(r);
    Py_DECREF(r);
    return out;
}

}  // namespace core
