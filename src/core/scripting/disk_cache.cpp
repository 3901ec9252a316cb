#include "core/scripting/disk_cache.h"

#include "core/files/file_owner.h"

#include "core/files/configuration.h"
#include "core/log/frame_logs.h"

#include <marshal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace core {

namespace {

// A cache file: the format line, the MAC, then the marshalled code.
constexpr char kMagic[] = "CORVANE SECTION 2\n";
constexpr qsizetype kMagicBytes = sizeof(kMagic) - 1;
constexpr qsizetype kMacBytes = 32;
constexpr qsizetype kHeaderBytes = kMagicBytes + kMacBytes;
constexpr int kSecretBytes = 32;
// A section larger than this is not kept on disk (nor read back).
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// Bytes written are added to the ledger in steps of this much.
constexpr qint64 kLedgerStep = 1024 * 1024;
// Files of a write that never finished, older than this, are removed.
constexpr std::time_t kStalePartSeconds = 3600;
// Reading a file marks it as used at most this often.
constexpr std::time_t kTouchSeconds = 24 * 3600;
constexpr char kLedger[] = "ledger";

bool isHex(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Cache files are named by 64 hexadecimal digits; a write in progress adds
// ".part" and the writer's process number.
bool isCacheName(const char* name) {
    return std::strlen(name) == 64 && isHex(name, 64);
}
bool isPartName(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n <= 69 || !isHex(name, 64) || std::strncmp(name + 64, ".part", 5) != 0)
        return false;
    for (std::size_t i = 69; i < n; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

// What the cache keeps: a code object, or a whole run text's tuple of code
// objects, flags and line counts.
bool isCompiled(PyObject* object) {
    if (PyCode_Check(object))
        return true;
    if (!PyTuple_CheckExact(object))
        return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(object); ++i) {
        PyObject* item = PyTuple_GET_ITEM(object, i);
        if (!PyCode_Check(item) && !PyBool_Check(item) && !PyLong_CheckExact(item))
            return false;
    }
    return true;
}

#ifdef Q_OS_UNIX

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool readAll(int fd, char* data, qsizetype size) {
    qsizetype at = 0;
    while (at < size) {
        const ssize_t n = ::pread(fd, data + at, static_cast<std::size_t>(size - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// Makes the secret file: written whole under a temporary name, then linked
// into place, so a second process racing to make it keeps the first one's.
bool makeSecret(const QString& file, QString* problem) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray path = QFile::encodeName(file);
    const QByteArray part = path + ".part" + QByteArray::number(::getpid());
    ::unlink(part.constData());
    const int fd =
        ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *problem = QStringLiteral("the cache key %1 cannot be made: %2").arg(file, errnoText());
        return false;
    }
    unsigned char secret[kSecretBytes];
    bool ok = RAND_bytes(secret, kSecretBytes) == 1 &&
              writeAll(fd, reinterpret_cast<const char*>(secret), kSecretBytes);
    OPENSSL_cleanse(secret, sizeof secret);
    ok = ::close(fd) == 0 && ok;
    if (ok && ::link(part.constData(), path.constData()) != 0 && errno != EEXIST)
        ok = ::rename(part.constData(), path.constData()) == 0;
    ::unlink(part.constData());
    if (!ok)
        *problem = QStringLiteral("the cache key %1 cannot be made").arg(file);
    return ok;
}

// The user's secret: a plain file of 32 bytes, the user's own, readable by
// nobody else; made on first use. `unmade` tells a file that could not be
// made (a folder the user cannot write) from one that is there but wrong.
QByteArray readSecret(const QString& file, QString* problem, bool* unmade) {
    const QByteArray path = QFile::encodeName(file);
    *unmade = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && attempt == 0) {
            if (!makeSecret(file, problem)) {
                *unmade = true;
                return {};
            }
            continue;
        }
        if (fd < 0) {
            *problem = errno == ELOOP
                           ? QStringLiteral("the cache key %1 is a symbolic link").arg(file)
                           : QStringLiteral("the cache key %1: %2").arg(file, errnoText());
            return {};
        }
        struct stat st {};
        QByteArray secret(kSecretBytes, Qt::Uninitialized);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != kSecretBytes) {
            *problem = QStringLiteral("the cache key %1 is not a key file").arg(file);
        } else if (st.st_uid != ::geteuid()) {
            *problem =
                QStringLiteral("the cache key %1 belongs to %2").arg(file, ownerName(st.st_uid));
        } else if ((st.st_mode & 077) != 0) {
            *problem = QStringLiteral("the cache key %1 is open to others (mode %2)")
                           .arg(file, modeText(st.st_mode));
        } else if (!readAll(fd, secret.data(), kSecretBytes)) {
            *problem = QStringLiteral("the cache key %1 cannot be read").arg(file);
        } else {
            ::close(fd);
            return secret;
        }
        ::close(fd);
        return {};
    }
    return {};
}

#endif

}  // namespace

QString DiskSectionCache::secretPath(const QString& settingsPath) {
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/script-cache.key");
}

void DiskSectionCache::warn(const QString& why) {
    FrameLogs::DisplayLog(QStringLiteral("SCRIPT CACHE OFF: ") + why);
}

bool DiskSectionCache::ready() {
#ifdef Q_OS_UNIX
    const QByteArray envFolder = qgetenv("CORVANE_CACHE_DIR");
    const QByteArray envSettings = qgetenv("CORVANE_CONFIG");
    if (decided_ && envFolder == envFolder_ && envSettings == envSettings_)
        return usable_;
    flushLedger();
    close();
    decided_ = true;
    envFolder_ = envFolder;
    envSettings_ = envSettings;
    QString folder = QFile::decodeName(envFolder);
    if (folder.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            return usable_ = false;
        folder = base + QStringLiteral("/corvane/scripts");
    }
    usable_ = open(folder, secretPath(Configuration::path()));
    return usable_;
#else
    return false;
#endif
}

bool DiskSectionCache::open(const QString& folder, const QString& secretFile) {
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    // The folders above are made as any other; the cache folder owner-only.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        warn(QStringLiteral("%1 cannot be made: %2").arg(folder, errnoText()));
        return false;
    }
    // A link is refused by the open below too; asked first to say so.
    struct stat link {};
    if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        warn(QStringLiteral("%1 is a symbolic link").arg(folder));
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        warn(errno == ELOOP     ? QStringLiteral("%1 is a symbolic link").arg(folder)
             : errno == ENOTDIR ? QStringLiteral("%1 is not a folder").arg(folder)
                                : QStringLiteral("%1: %2").arg(folder, errnoText()));
        return false;
    }
    // Checked on the opened folder: what is checked is what is used.
    struct stat st {};
    QString problem;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = QStringLiteral("%1 is not a folder").arg(folder);
    } else if (st.st_uid != ::geteuid()) {
        problem = QStringLiteral("%1 belongs to %2").arg(folder, ownerName(st.st_uid));
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem =
            QStringLiteral("%1 is writable by others (mode %2)").arg(folder, modeText(st.st_mode));
    }
    if (!problem.isEmpty()) {
        ::close(fd);
        warn(problem);
        return false;
    }
    // The user's own folder, readable by others: what scripts hold stays theirs.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    // Beside the settings; where the user cannot write there (settings of
    // the whole system), in the user's own configuration folder.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/corvane/script-cache.key");
    bool unmade = false;
    secret_ = readSecret(secretFile, &problem, &unmade);
    if (secret_.isEmpty() && unmade && own != secretFile)
        secret_ = readSecret(own, &problem, &unmade);
    if (secret_.isEmpty()) {
        ::close(fd);
        warn(problem);
        return false;
    }
    dir_ = fd;
    folder_ = folder;
    return true;
#else
    (void)folder;
    (void)secretFile;
    return false;
#endif
}

void DiskSectionCache::reopen() {
    flushLedger();
    close();
    decided_ = false;
}

void DiskSectionCache::close() {
#ifdef Q_OS_UNIX
    if (dir_ >= 0)
        ::close(dir_);
#endif
    dir_ = -1;
    if (!secret_.isEmpty())
        OPENSSL_cleanse(secret_.data(), static_cast<std::size_t>(secret_.size()));
    secret_.clear();
    folder_.clear();
    usable_ = false;
    unrecorded_ = 0;
}

// Over the file format, the interpreter's version, the section's key and
// the code: a file is taken only for the section and interpreter it was
// written for, and only as it was written.
QByteArray DiskSectionCache::mac(const QByteArray& key, const char* payload, qsizetype size) const {
    // Fed a part at a time: a whole run text's code is not copied again.
    const char* version = Py_GetVersion();
    const unsigned char nul = 0;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    auto bytes = [](const void* data) { return static_cast<const unsigned char*>(data); };
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    QByteArray out(kMacBytes, '\0');
    std::size_t length = 0;
    const bool done =
        context &&
        EVP_MAC_init(context, bytes(secret_.constData()), static_cast<std::size_t>(secret_.size()),
                     params) == 1 &&
        EVP_MAC_update(context, bytes(kMagic), kMagicBytes) == 1 &&
        EVP_MAC_update(context, bytes(version), std::strlen(version)) == 1 &&
        EVP_MAC_update(context, &nul, 1) == 1 &&
        EVP_MAC_update(context, bytes(key.constData()), static_cast<std::size_t>(key.size())) ==
            1 &&
        EVP_MAC_update(context, bytes(payload), static_cast<std::size_t>(size)) == 1 &&
        EVP_MAC_final(context, reinterpret_cast<unsigned char*>(out.data()), &length, kMacBytes) ==
            1 &&
        length == kMacBytes;
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(hmac);
    return done ? out : QByteArray();
}

// A file that is not a cache file of this user goes; only the very file
// that was looked at is removed, not one another process put there since.
void DiskSectionCache::discard(const QByteArray& name, int fd) {
#ifdef Q_OS_UNIX
    struct stat named {};
    if (::fstatat(dir_, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat opened {};
        const bool same = fd < 0 ? S_ISLNK(named.st_mode)
                                 : ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
                                       opened.st_ino == named.st_ino;
        if (same && !S_ISDIR(named.st_mode))
            ::unlinkat(dir_, name.constData(), 0);
    }
    if (fd >= 0)
        ::close(fd);
#else
    (void)name;
    (void)fd;
#endif
}

PyObject* DiskSectionCache::load(const QByteArray& key) {
#ifdef Q_OS_UNIX
    if (!ready())
        return nullptr;
    const QByteArray name = key.toHex();
    // One lookup per section; a FIFO put in its place cannot block it.
    const int fd = ::openat(dir_, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            discard(name, -1);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size < kHeaderBytes || st.st_size > kMaxFileBytes) {
        discard(name, fd);
        return nullptr;
    }
    QByteArray data(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    const char* payload = data.constData() + kHeaderBytes;
    const qsizetype size = data.size() - kHeaderBytes;
    QByteArray expected;
    if (!readAll(fd, data.data(), data.size()) ||
        std::memcmp(data.constData(), kMagic, kMagicBytes) != 0 ||
        (expected = mac(key, payload, size)).size() != kMacBytes ||
        CRYPTO_memcmp(data.constData() + kMagicBytes, expected.constData(), kMacBytes) != 0) {
        discard(name, fd);
        return nullptr;
    }
    PyObject* code = PyMarshal_ReadObjectFromString(payload, size);
    if (!code || !isCompiled(code)) {
        Py_XDECREF(code);
        PyErr_Clear();
        discard(name, fd);
        return nullptr;
    }
    // Recently used: the trimming keeps it.
    if (st.st_mtime < std::time(nullptr) - kTouchSeconds)
        ::futimens(fd, nullptr);
    ::close(fd);
    return code;
#else
    (void)key;
    return nullptr;
#endif
}

void DiskSectionCache::store(const QByteArray& key, PyObject* code) {
#ifdef Q_OS_UNIX
    if (!ready())
        return;
    PyObject* bytes = PyMarshal_WriteObjectToString(code, Py_MARSHAL_VERSION);
    if (!bytes) {
        PyErr_Clear();
        return;
    }
    const char* payload = PyBytes_AS_STRING(bytes);
    const qsizetype size = PyBytes_GET_SIZE(bytes);
    const QByteArray head = QByteArray(kMagic, kMagicBytes) + mac(key, payload, size);
    if (head.size() == kHeaderBytes && kHeaderBytes + size <= kMaxFileBytes) {
        const QByteArray name = key.toHex();
        const QByteArray part = name + ".part" + QByteArray::number(::getpid());
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(dir_, part.constData(), flags, 0600);
        if (fd < 0 && errno == EEXIST) {
            // Left by an earlier process of the same number.
            ::unlinkat(dir_, part.constData(), 0);
            fd = ::openat(dir_, part.constData(), flags, 0600);
        }
        if (fd >= 0) {
            // Written whole or not at all: a full disk leaves no short file.
            bool ok = writeAll(fd, head.constData(), head.size()) && writeAll(fd, payload, size);
            ok = ::close(fd) == 0 && ok;
            if (ok && ::renameat(dir_, part.constData(), dir_, name.constData()) == 0) {
                unrecorded_ += head.size() + size;
            } else {
                ::unlinkat(dir_, part.constData(), 0);
            }
        }
    }
    Py_DECREF(bytes);
    if (unrecorded_ >= std::min(kLedgerStep, limit_ / 8))
        flushLedger();
#else
    (void)key;
    (void)code;
#endif
}

void DiskSectionCache::flushLedger() {
#ifdef Q_OS_UNIX
    if (!usable_ || dir_ < 0 || unrecorded_ == 0)
        return;
    const qint64 added = unrecorded_;
    unrecorded_ = 0;
    const int fd = ::openat(dir_, kLedger, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return;
    }
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    char* end = nullptr;
    long long total = n > 0 ? std::strtoll(text, &end, 10) : -1;
    if (n <= 0 || end == text || total < 0) {
        // A new or damaged ledger: the folder is counted once.
        total = trim();
    } else if ((total += added) > limit_) {
        total = trim();
    }
    const QByteArray written = QByteArray::number(total);
    if (::pwrite(fd, written.constData(), static_cast<std::size_t>(written.size()), 0) ==
        written.size())
        ::ftruncate(fd, written.size());
    ::flock(fd, LOCK_UN);
    ::close(fd);
#endif
}

// Lists the folder: the cache files' total size, after removing the least
// recently used ones when that is past the limit, and the files of writes
// that never finished. Nothing that is not named as a cache file goes.
qint64 DiskSectionCache::trim() {
    qint64 total = 0;
#ifdef Q_OS_UNIX
    const int listing = ::dup(dir_);
    if (listing < 0)
        return 0;
    DIR* folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return 0;
    }
    ::rewinddir(folder);
    struct Entry {
        std::string name;
        qint64 size;
        struct timespec used;
    };
    std::vector<Entry> entries;
    const std::time_t now = std::time(nullptr);
    while (const struct dirent* e = ::readdir(folder)) {
        const bool cache = isCacheName(e->d_name);
        if (!cache && !isPartName(e->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dir_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            continue;
        }
        if (!cache) {
            if (st.st_mtime < now - kStalePartSeconds)
                ::unlinkat(dir_, e->d_name, 0);
            continue;
        }
        entries.push_back({e->d_name, static_cast<qint64>(st.st_size), st.st_mtim});
        total += st.st_size;
    }
    ::closedir(folder);
    if (total <= limit_)
        return total;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                              : a.used.tv_nsec < b.used.tv_nsec;
    });
    for (const Entry& e : entries) {
        if (total <= limit_ / 4 * 3)
            break;
        if (::unlinkat(dir_, e.name.c_str(), 0) == 0)
            total -= e.size;
    }
#endif
    return total;
}

DiskSectionCache& diskCache() {
    static DiskSectionCache* cache = [] {
        auto* made = new DiskSectionCache;
        // What this process wrote counts for the next one too.
        std::atexit([] { diskCache().flushLedger(); });
        return made;
    }();
    return *cache;
}

}  // namespace core
