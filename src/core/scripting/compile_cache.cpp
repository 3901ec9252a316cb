/*
 * Replaces the interpreter's compile with one that remembers code objects. A plain call gets a key
 * that is looked up in memory, then for long texts on disk, and is compiled only when both miss;
 * other calls go straight to the builtin. installCompileCache has to run first, since it sets up
 * the builtin and the dictionary that cachedCompile uses. The dictionary and its character count
 * have no lock of their own and rely on the interpreter's.
 */
#include <pybind11/pybind11.h>

#include "core/scripting/compile_cache.h"

#include "core/scripting/disk_cache.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

namespace py = pybind11;

namespace core {

namespace {

// Counts characters of source, not the memory the code objects take.
constexpr Py_ssize_t kCompileCacheChars = 64 * 1024 * 1024;
PyObject* builtinCompile = nullptr;  // the interpreter's compile
PyObject* compiledTexts = nullptr;   // key tuple -> code object
Py_ssize_t compiledChars = 0;
bool cacheOn = true;
// Texts shorter than this (in UTF-8) are compiled again in a new process
// rather than read from a file: a file costs about what compiling them does.
constexpr Py_ssize_t kDiskTextBytes = 8 * 1024;

// The name of a compiled text's file: a SHA-256 of the interpreter's
// version, the arguments that shape the code and the text; empty when the
// text is short or cannot be put into UTF-8.
QByteArray diskKey(PyObject* args, long flags, long optimize) {
    Py_ssize_t size = 0;
    // The size is in bytes: 5000 characters of two bytes each make 10000 and pass the limit of
    // 8192, while 5000 ASCII ones do not. A failed conversion leaves a Python error set, which
    // must be cleared because the caller goes on to compile.
    const char* text = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(args, 0), &size);
    const char* filename = text ? PyUnicode_AsUTF8(PyTuple_GET_ITEM(args, 1)) : nullptr;
    const char* mode = filename ? PyUnicode_AsUTF8(PyTuple_GET_ITEM(args, 2)) : nullptr;
    if (!mode || size < kDiskTextBytes) {
        PyErr_Clear();
        return {};
    }
    // The zero bytes keep neighbouring parts apart: without them flags 1 with optimize 12 and
    // flags 11 with optimize 2 would both read 112.
    const QByteArray head = QByteArrayLiteral("COMPILE\n") + Py_GetVersion() + '\0' + filename +
                            '\0' + mode + '\0' + QByteArray::number(qint64(flags)) + '\0' +
                            QByteArray::number(qint64(optimize)) + '\0';
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool done = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                      EVP_DigestUpdate(context, head.constData(), head.size()) == 1 &&
                      EVP_DigestUpdate(context, text, static_cast<std::size_t>(size)) == 1 &&
                      EVP_DigestFinal_ex(context, out, &length) == 1;
    EVP_MD_CTX_free(context);
    return done ? QByteArray(reinterpret_cast<const char*>(out), length) : QByteArray();
}

PyObject* cachedCompile(PyObject*, PyObject* args, PyObject* kwargs) {
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    const bool plain = cacheOn && (!kwargs || PyDict_GET_SIZE(kwargs) == 0) && n >= 3 && n <= 6 &&
                       PyUnicode_CheckExact(PyTuple_GET_ITEM(args, 0)) &&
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
            // A number too large for a long sets an error here; it is cleared so that the builtin
            // can raise its own.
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
    // The builtin adds the caller's future features to the flags, so they belong in the key: one
    // text compiled from a module with postponed annotations and from one without makes two
    // entries. A C function has no Python frame, so the current frame is the caller's.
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
    // The lookup gives a borrowed reference, so a hit needs its own before it is returned.
    if (PyObject* hit = PyDict_GetItemWithError(compiledTexts, key)) {
        Py_DECREF(key);
        Py_INCREF(hit);
        return hit;
    }
    if (PyErr_Occurred()) {
        Py_DECREF(key);
        return nullptr;
    }
    // A long text a process compiled before is read from its file.
    const QByteArray onDisk = diskKey(args, flags | inherited, optimize);
    PyObject* code = onDisk.isEmpty() ? nullptr : diskCache().load(onDisk);
    // The disk cache also accepts tuples, but compile must return a code object here.
    if (code && !PyCode_Check(code))
        Py_CLEAR(code);
    if (!code) {
        code = PyObject_Call(builtinCompile, args, kwargs);
        if (code && PyCode_Check(code) && !onDisk.isEmpty())
            diskCache().store(onDisk, code);
    }
    // A failed compile skips this block, so its exception stays set; inside, a failed insert is
    // cleared because there is still a result to return.
    if (code && PyCode_Check(code)) {
        const Py_ssize_t chars = PyUnicode_GET_LENGTH(PyTuple_GET_ITEM(args, 0));
        // With 60 Mi characters held, a text of 5 Mi would make 65 Mi, so the dictionary is
        // emptied and the count restarts at 5 Mi.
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

// Not const, because installation fills in the doc; the function object keeps a pointer to this
// definition.
PyMethodDef cachedCompileDef = {
    "compile", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(cachedCompile)),
    METH_VARARGS | METH_KEYWORDS, nullptr};

}  // namespace

// The original's doc stays on the replacement.
void installCompileCache(PyObject* builtinsModule) {
    const QByteArray setting = qgetenv("CORVANE_SCRIPT_CACHE").trimmed().toLower();
    // The replacement goes in even when this is false, so setCompileCacheOn can start caching
    // later.
    cacheOn = !(setting == "0" || setting == "off" || setting == "no");
    PyObject* dict = PyModule_GetDict(builtinsModule);  // borrowed
    builtinCompile = PyDict_GetItemString(dict, "compile");
    // Keeps the builtin alive once its entry is overwritten below. A second installation would
    // take cachedCompile for the original and make it call itself without end.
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

bool compileCacheOn() {
    return cacheOn;
}

// Turning the cache off keeps its entries, and they are found again once it is back on.
void setCompileCacheOn(bool on) {
    cacheOn = on;
}

void clearCompileCache() {
    // Null until installation. Files on disk stay, so a long text can still be read from there
    // afterwards.
    if (!compiledTexts)
        return;
    PyDict_Clear(compiledTexts);
    compiledChars = 0;
}

}  // namespace core
