#include "core/scripting/disk_cache.h"

#include <marshal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace core {

PyObject* DiskSectionCache::load(const QByteArray& key) {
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
    PyObject* code =
        PyMarshal_ReadObjectFromString(data.constData() + head.size(), data.size() - head.size());
    if (!code || !(PyCode_Check(code) || PyTuple_Check(code))) {
        Py_XDECREF(code);
        PyErr_Clear();
        return nullptr;
    }
    // Recently used: the trimming keeps it.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return code;
}

void DiskSectionCache::store(const QByteArray& key, PyObject* code) {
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

QString DiskSectionCache::ready() {
    QString folder = qEnvironmentVariable("CORVANE_CACHE_DIR");
    if (folder.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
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

QByteArray DiskSectionCache::header(const QByteArray& key) {
    return QByteArrayLiteral("CORVANE SECTION\n") + QByteArray(Py_GetVersion()) + '\n' + key;
}

void DiskSectionCache::trim(const QString& folder) {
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

DiskSectionCache& diskCache() {
    static auto* cache = new DiskSectionCache;
    return *cache;
}

}  // namespace core
