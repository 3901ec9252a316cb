#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <Python.h>

#include <QByteArray>
#include <QString>

namespace core {

// Compiled sections on disk, so that a new process (the batch program in a
// pipeline, the window after a restart) starts warm: one file per section,
// named by the SHA-256 of the interpreter's version and the section, in the
// user's cache folder ($CORVANE_CACHE_DIR, or corvane/scripts in the
// per-user cache location) with owner-only rights. A file that is damaged,
// foreign or of another interpreter is ignored and written anew. Past
// kDiskCacheBytes the least recently used files go. The interpreter's lock
// must be held.
class DiskSectionCache {
  public:
    static constexpr qint64 kDiskCacheBytes = 512LL * 1024 * 1024;

    // The cached code of the section (or the tuple of a whole run text's
    // pieces), or null.
    PyObject* load(const QByteArray& key);
    void store(const QByteArray& key, PyObject* code);

  private:
    // The folder, created with owner-only rights; empty when it cannot be.
    QString ready();
    static QByteArray header(const QByteArray& key);
    // Removes the least recently used files past the cap.
    static void trim(const QString& folder);

    QString folder_;
    qint64 written_ = 0;
};

// The process's one disk cache.
DiskSectionCache& diskCache();

}  // namespace core
