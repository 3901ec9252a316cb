#pragma once

// Python headers come first: Qt's keywords clash with them.
#include <Python.h>

#include <QByteArray>
#include <QString>

namespace core {

// Compiled sections on disk, so that a new process (the batch program in a
// pipeline, the window after a restart) starts warm: one file per compiled
// piece, or per whole run text (the tuple of its pieces' code), named by a
// SHA-256 of the interpreter's version and the text, in the user's cache
// folder ($CORVANE_CACHE_DIR, or corvane/scripts in the
// per-user cache location).
//
// Loading a compiled file runs whatever it holds, so the cache trusts only
// what it wrote itself:
// - the folder must be a real folder (not a symbolic link) owned by the
//   user and writable by nobody else; otherwise the disk cache is off for
//   the process, with one warning on the status line;
// - every file carries an HMAC-SHA-256, keyed with a secret of the user
//   (32 random bytes made on first use, kept owner-only beside the
//   installation settings, or in the user's own configuration folder when
//   the settings are the system's: out of reach of whoever could put files
//   into the cache folder, a copied or shared cache folder included),
//   over the interpreter's version, the section's key and the compiled
//   code; a file that is not the user's, not a plain file, or fails the
//   check is ignored and removed;
// - a file is written whole (every write and the close checked) under a
//   temporary name and only then renamed into place.
// Past the size limit the least recently used files go; only files named as
// cache files are ever removed, and the folder is listed only then: the
// bytes written are summed in a small ledger file, not by listing the
// folder in every process. The interpreter's lock must be held.
class DiskSectionCache {
  public:
    static constexpr qint64 kDiskCacheBytes = 512LL * 1024 * 1024;

    // The cached code of the section (or the tuple of a whole run text's
    // pieces), or null.
    PyObject* load(const QByteArray& key);
    void store(const QByteArray& key, PyObject* code);

    // The size past which the oldest files go (the tests make it small).
    void setLimit(qint64 bytes) { limit_ = bytes; }
    // Adds what this process wrote to the folder's ledger now (also done
    // as the process ends).
    void flushLedger();
    // Checks the folder and the secret again at the next use, as a new
    // process would.
    void reopen();

    // The file name of the secret beside the settings file `settingsPath`.
    static QString secretPath(const QString& settingsPath);

  private:
    // The checked folder and the secret, made ready once per folder; false
    // when the disk cache is off.
    bool ready();
    bool open(const QString& folder, const QString& secretFile);
    void close();
    void warn(const QString& why);
    QByteArray mac(const QByteArray& key, const char* payload, qsizetype size) const;
    void discard(const QByteArray& name, int fd);
    qint64 trim();

    QByteArray envFolder_;
    QByteArray envSettings_;
    bool decided_ = false;
    bool usable_ = false;
    QString folder_;
    int dir_ = -1;
    QByteArray secret_;
    qint64 limit_ = kDiskCacheBytes;
    qint64 unrecorded_ = 0;
};

// The process's one disk cache.
DiskSectionCache& diskCache();

}  // namespace core
