#include "core/scripting/shaped_code.h"

#include "core/scripting/python_bridge.h"

#include <QByteArray>
#include <QHash>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace core {

namespace {

// A shape compiled, and where each value goes in its constants. No code
// when the shape cannot stand for its pieces.
struct CompiledShape {
    PyObject* code = nullptr;
    std::vector<Py_ssize_t> slots;
};

// Shapes by flags, line feeds after and code. A run has a few shapes; the
// limit only keeps a long session's edits from piling up.
std::unordered_map<QByteArray, CompiledShape>& shapes() {
    static auto* all = new std::unordered_map<QByteArray, CompiledShape>;
    return *all;
}
constexpr std::size_t kMaxShapes = 256;

const char kMark[] = "@CORVANE-VALUE-";

// The value index a placeholder names; -1 for any other constant.
long placeholderIndex(PyObject* constant) {
    if (!PyUnicode_Check(constant))
        return -1;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(constant, &size);
    if (!utf8) {
        PyErr_Clear();
        return -1;
    }
    const std::size_t mark = std::strlen(kMark);
    if (static_cast<std::size_t>(size) <= mark + 1 || std::strncmp(utf8, kMark, mark) != 0 ||
        utf8[size - 1] != '@')
        return -1;
    bool fine = false;
    const long index = QByteArray(utf8 + mark, size - mark - 1).toLong(&fine);
    return fine && index >= 0 ? index : -1;
}

// Whether a folded constant (a tuple or frozen set) holds a placeholder.
bool holdsPlaceholder(PyObject* constant) {
    if (placeholderIndex(constant) >= 0)
        return true;
    if (PyTuple_Check(constant)) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(constant); ++i) {
            if (holdsPlaceholder(PyTuple_GET_ITEM(constant, i)))
                return true;
        }
    } else if (PyFrozenSet_Check(constant)) {
        return true;  // not read item by item; never in a shape the host writes
    }
    return false;
}

// The shape compiled; its code stands for its pieces only when each value
// is one constant of the top level of its own, nothing else holds one, no
// function or class is in it (they would need moving too) and it neither
// declares a name global nor makes annotations: pieces that do are
// compiled as the text they are.
CompiledShape compileShape(const QByteArray& source, std::size_t values, int flags) {
    CompiledShape out;
    if (source.contains("global"))
        return out;
    PyCompilerFlags compilerFlags{};
    compilerFlags.cf_flags = flags;
    compilerFlags.cf_feature_version = PY_MINOR_VERSION;
    PyObject* code =
        Py_CompileStringExFlags(source.constData(), "<string>", Py_file_input, &compilerFlags, -1);
    if (!code) {
        PyErr_Clear();
        return out;
    }
    PyObject* consts = PyObject_GetAttrString(code, "co_consts");
    PyObject* bytes = PyCode_GetCode(reinterpret_cast<PyCodeObject*>(code));
    bool fine = consts && bytes && PyTuple_Check(consts);
    out.slots.assign(values, -1);
    for (Py_ssize_t i = 0; fine && i < PyTuple_GET_SIZE(consts); ++i) {
        PyObject* constant = PyTuple_GET_ITEM(consts, i);
        const long index = placeholderIndex(constant);
        if (index >= 0) {
            fine = static_cast<std::size_t>(index) < values && out.slots[index] < 0;
            if (fine)
                out.slots[index] = i;
        } else {
            fine = !PyCode_Check(constant) && !holdsPlaceholder(constant);
        }
    }
    for (const Py_ssize_t slot : out.slots)
        fine = fine && slot >= 0;
    if (fine) {
        const auto* ops = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes));
        for (Py_ssize_t k = 0; fine && k < PyBytes_GET_SIZE(bytes) / 2; ++k)
            fine = ops[2 * k] != setupAnnotationsOpcode();
    }
    Py_XDECREF(bytes);
    Py_XDECREF(consts);
    PyErr_Clear();
    if (fine) {
        out.code = code;
    } else {
        Py_DECREF(code);
        out.slots.clear();
    }
    return out;
}

// Interned strings by their text. One interned string stands for its text
// everywhere, so pieces share them: member names and short words come
// again in every atto.
QHash<QString, PyObject*>& names() {
    static auto* all = new QHash<QString, PyObject*>;
    return *all;
}
constexpr qsizetype kMaxNames = 1 << 16;

void clearNames() {
    for (PyObject* o : std::as_const(names()))
        Py_DECREF(o);
    names().clear();
}

// A new reference to the interned string of `s`; null with the error set
// when out of memory.
PyObject* name(const QString& s) {
    auto found = names().constFind(s);
    if (found == names().constEnd()) {
        if (names().size() >= kMaxNames)
            clearNames();
        PyObject* made = newPyStr(s);
        if (!made)
            return nullptr;
        PyUnicode_InternInPlace(&made);
        found = names().insert(s, made);
    }
    Py_INCREF(found.value());
    return found.value();
}

// Whether a string is one the compiler interns: ASCII letters, digits and
// underscores only.
bool internedByCompiler(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
              u == '_'))
            return false;
    }
    return true;
}

// The objects a piece's literals make. Equal constants of one piece are one
// object, as the compiler merges them (1, 1.0 and True stay apart, and so
// do 0.0 and -0.0).
class Objects {
  public:
    ~Objects() {
        for (PyObject* o : texts_)
            Py_DECREF(o);
        for (PyObject* o : numbers_)
            Py_DECREF(o);
    }

    // A new reference; null with the error set when out of memory.
    PyObject* of(const Value& value) {
        switch (value.type()) {
            case Value::Type::None:
                Py_RETURN_NONE;
            case Value::Type::Bool:
                return PyBool_FromLong(value.toBool());
            case Value::Type::Int:
                return number('i', value.toInt(),
                              [&value] { return PyLong_FromLongLong(value.toInt()); });
            case Value::Type::Float: {
                const double d = value.toFloat();
                if (std::isnan(d))
                    Py_RETURN_NONE;  // the literal writes no value for NaN
                qint64 bits = 0;
                std::memcpy(&bits, &d, sizeof bits);
                return number('f', bits, [d] { return PyFloat_FromDouble(d); });
            }
            case Value::Type::Text:
                return text(value.text());
            case Value::Type::List: {
                const List& items = value.list();
                PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
                for (std::size_t i = 0; list && i < items.size(); ++i) {
                    PyObject* item = of(items[i]);
                    if (!item) {
                        Py_CLEAR(list);
                        break;
                    }
                    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
                }
                return list;
            }
            case Value::Type::Dict: {
                PyObject* dict = PyDict_New();
                for (const auto& [key, item] : value.dict()) {
                    if (!dict)
                        break;
                    PyObject* k = text(key);
                    PyObject* v = k ? of(item) : nullptr;
                    if (!v || PyDict_SetItem(dict, k, v) != 0)
                        Py_CLEAR(dict);
                    Py_XDECREF(k);
                    Py_XDECREF(v);
                }
                return dict;
            }
        }
        Py_RETURN_NONE;
    }

  private:
    PyObject* text(const QString& s) {
        if (internedByCompiler(s))
            return name(s);
        PyObject*& kept = textIndex_[s];
        if (!kept) {
            kept = newPyStr(s);
            if (!kept) {
                textIndex_.remove(s);
                return nullptr;
            }
            texts_.push_back(kept);
        }
        Py_INCREF(kept);
        return kept;
    }
    template <typename Make>
    PyObject* number(char kind, qint64 key, Make make) {
        PyObject*& kept = numberIndex_[{kind, key}];
        if (!kept) {
            kept = make();
            if (!kept) {
                numberIndex_.remove({kind, key});
                return nullptr;
            }
            numbers_.push_back(kept);
        }
        Py_INCREF(kept);
        return kept;
    }

    QHash<QString, PyObject*> textIndex_;
    QHash<std::pair<char, qint64>, PyObject*> numberIndex_;
    std::vector<PyObject*> texts_;
    std::vector<PyObject*> numbers_;
};

}  // namespace

PyObject* shapedCode(const FilledText::Shape& shape, int lineFeeds, int flags, int shift) {
    QByteArray source = shape.code().toUtf8();
    source += QByteArray(lineFeeds, '\n');
    QByteArray key = QByteArray::number(flags) + '\n' + source;
    auto found = shapes().find(key);
    if (found == shapes().end()) {
        if (shapes().size() >= kMaxShapes)
            clearShapedCode();
        found = shapes().emplace(key, compileShape(source, shape.values.size(), flags)).first;
    }
    const CompiledShape& compiled = found->second;
    if (!compiled.code)
        return nullptr;

    // A tuple of its own: the shape's constants stay as they are.
    PyObject* consts = PyObject_GetAttrString(compiled.code, "co_consts");
    PyObject* filled = consts ? PyTuple_New(PyTuple_GET_SIZE(consts)) : nullptr;
    for (Py_ssize_t i = 0; filled && i < PyTuple_GET_SIZE(consts); ++i) {
        PyObject* constant = PyTuple_GET_ITEM(consts, i);
        Py_INCREF(constant);
        PyTuple_SET_ITEM(filled, i, constant);
    }
    Py_XDECREF(consts);
    Objects objects;
    for (std::size_t k = 0; filled && k < shape.values.size(); ++k) {
        PyObject* value = objects.of(shape.values[k]);
        if (!value) {
            Py_CLEAR(filled);
            break;
        }
        const Py_ssize_t slot = compiled.slots[k];
        Py_DECREF(PyTuple_GET_ITEM(filled, slot));
        PyTuple_SET_ITEM(filled, slot, value);
    }
    PyObject* replace = filled ? PyObject_GetAttrString(compiled.code, "replace") : nullptr;
    PyObject* args = PyTuple_New(0);
    PyObject* kwargs = PyDict_New();
    PyObject* first = PyLong_FromLong(1L + shift);
    PyObject* out = nullptr;
    if (replace && args && kwargs && first &&
        PyDict_SetItemString(kwargs, "co_consts", filled) == 0 &&
        PyDict_SetItemString(kwargs, "co_firstlineno", first) == 0)
        out = PyObject_Call(replace, args, kwargs);
    Py_XDECREF(first);
    Py_XDECREF(kwargs);
    Py_XDECREF(args);
    Py_XDECREF(replace);
    Py_XDECREF(filled);
    PyErr_Clear();
    return out;
}

int setupAnnotationsOpcode() {
    static const int number = [] {
        PyObject* module = PyImport_ImportModule("opcode");
        PyObject* map = module ? PyObject_GetAttrString(module, "opmap") : nullptr;
        PyObject* n = map ? PyDict_GetItemString(map, "SETUP_ANNOTATIONS") : nullptr;
        const int found = n ? static_cast<int>(PyLong_AsLong(n)) : -1;
        Py_XDECREF(map);
        Py_XDECREF(module);
        PyErr_Clear();
        return found;
    }();
    return number;
}

void clearShapedCode() {
    for (auto& [key, shape] : shapes())
        Py_XDECREF(shape.code);
    shapes().clear();
    clearNames();
}

}  // namespace core
