// Loads arbitrary bytes as the cache file of a section. Whatever lies under
// a section's name, loading must neither crash nor hand back code, unless
// the bytes are exactly a file the cache wrote itself (the seed the target
// makes at start, which mutations of it must never pass for).
#include "core/scripting/disk_cache.h"
#include "core/scripting/python_host.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

const QByteArray& sectionKey() {
    static const QByteArray key =
        QCryptographicHash::hash("a section of the fuzz target", QCryptographicHash::Sha256);
    return key;
}

QString sectionFile() {
    return scratch().filePath("cache/") + QString::fromLatin1(sectionKey().toHex());
}

QByteArray genuine;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("CORVANE_CONFIG", scratch().filePath("config/corvane.ini").toUtf8());
    qputenv("CORVANE_CACHE_DIR", scratch().filePath("cache").toUtf8());
    core::PythonHost::ensureStarted();
    PyGILState_STATE gil = PyGILState_Ensure();
    // A genuine file, for the corpus folders given and for the check below.
    PyObject* code = Py_CompileString("x = [1, 'two', 3.0]\n", "<string>", Py_file_input);
    if (!code)
        std::abort();
    core::diskCache().store(sectionKey(), code);
    Py_DECREF(code);
    PyGILState_Release(gil);
    QFile made(sectionFile());
    if (!made.open(QIODevice::ReadOnly))
        std::abort();
    genuine = made.readAll();
    for (int i = 1; i < *argc; ++i) {
        const QByteArray arg((*argv)[i]);
        if (arg.startsWith('-'))
            continue;
        QFile seed(QString::fromLocal8Bit(arg) + QStringLiteral("/genuine"));
        if (seed.open(QIODevice::WriteOnly))
            seed.write(genuine);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(sectionFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(input);
    }
    PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* code = core::diskCache().load(sectionKey());
    const bool loaded = code != nullptr;
    Py_XDECREF(code);
    PyGILState_Release(gil);
    // Only the file the cache wrote may load; anything else is removed.
    if (loaded != (input == genuine))
        std::abort();
    if (!loaded && QFile::exists(sectionFile()))
        std::abort();
    return 0;
}
