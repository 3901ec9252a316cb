/*
 * Remembers a stamp and a content hash for each file a save may replace, and tells later whether
 * the file on disk still matches. look(), read(), wrote() and markNewer() each replace the whole
 * entry for a path; changeOf() compares an entry with the disk, stamp first and bytes only when
 * the stamp differs. The table is shared under one mutex, and files are read and hashed outside
 * it. seenFiles() and takeSeenFiles() carry the table over to another session, while
 * newerProjectFile() compares two files on disk without touching it.
 */
#include "core/files/project_watch.h"

#include "core/files/generator.h"
#include "core/files/plain_file.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <openssl/evp.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace core {

namespace {

using Identity = ProjectFileWatch::Stamp;

// A default entry stands for a missing file: the stamp says it does not exist and the hash is
// empty.
struct Seen {
    Identity identity;
    QByteArray hash;  // of the bytes; empty for a missing file
    bool newer = false;
};

std::mutex watchMutex;
QHash<QString, Seen> remembered;

// Each path is looked up in this absolute, cleaned form, so different spellings of one path share
// an entry.
QString key(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Identity identityOf(const QString& path) {
    Identity id;
#ifdef Q_OS_UNIX
    // A link is a change of its own, never what it points to.
    struct stat st {};
    // Any failure of lstat(), not just a missing file, leaves the default stamp with exists false.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    id.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return id;
    // Device, inode and changed stay 0 here, so size and modification time alone tell files apart.
    id.exists = true;
    id.size = info.size();
    id.modified = info.lastModified().toMSecsSinceEpoch();
#endif
    return id;
}

// The file's bytes when it is a file that can be read; none otherwise.
std::optional<QByteArray> bytesOf(const QString& path) {
    PlainFile file = readPlainFile(path);
    if (file.status != PlainFile::Status::Read)
        return std::nullopt;
    return std::move(file.bytes);
}

Seen seenNow(const QString& path) {
    Seen seen;
    // The stamp is taken before the bytes. Were it taken after, a write in between would leave old
    // bytes under the new stamp, and changeOf() would miss the change.
    seen.identity = identityOf(path);
    if (seen.identity.exists) {
        // The marker is not as long as a SHA-256 digest, so it never equals a real hash: once the
        // stamp differs, the file counts as changed.
        const std::optional<QByteArray> bytes = bytesOf(path);
        // A file that cannot be read is remembered by its identity alone.
        seen.hash = bytes ? ProjectFileWatch::hashOf(*bytes) : QByteArray("unreadable");
    }
    return seen;
}

}  // namespace

QByteArray ProjectFileWatch::hashOf(QByteArrayView bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(),
               nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

ProjectFileWatch::Stamp ProjectFileWatch::stampOf(const QString& path) {
    return identityOf(path);
}

void ProjectFileWatch::read(const QString& path, const Stamp& before, QByteArrayView bytes) {
    Seen seen;
    seen.identity = before;
    seen.hash = hashOf(bytes);
    std::lock_guard lock(watchMutex);
    remembered.insert(key(path), std::move(seen));
}

void ProjectFileWatch::look(const QString& path) {
    Seen seen = seenNow(path);
    std::lock_guard lock(watchMutex);
    remembered.insert(key(path), std::move(seen));
}

void ProjectFileWatch::wrote(const QString& path, const QByteArray& bytes) {
    // The stamp after the write: the file is what was written, unless
    // another wrote it in between, which the bytes then tell.
    Seen seen;
    seen.identity = identityOf(path);
    seen.hash = hashOf(bytes);
    std::lock_guard lock(watchMutex);
    remembered.insert(key(path), std::move(seen));
}

void ProjectFileWatch::markNewer(const QString& path) {
    Seen seen = seenNow(path);
    // The mark lasts until look(), read() or wrote() replaces the entry or forget() clears the
    // table; until then changeOf() reports the file even if nothing on disk moved.
    seen.newer = true;
    std::lock_guard lock(watchMutex);
    remembered.insert(key(path), std::move(seen));
}

std::optional<QString> ProjectFileWatch::changeOf(const QString& path) {
    // The entry is copied out so that the mutex is not held while the file is examined.
    std::optional<Seen> seen;
    {
        std::lock_guard lock(watchMutex);
        const auto found = remembered.constFind(key(path));
        if (found != remembered.constEnd())
            seen = *found;
    }
    const Identity now = identityOf(path);
    if (!seen) {
        if (!now.exists)
            return std::nullopt;
        return QStringLiteral("it holds a project this session did not open");
    }
    if (seen->newer)
        return QStringLiteral("it holds a newer store than the plain copy that was opened");
    // The usual case ends here without reading the file.
    if (now == seen->identity)
        return std::nullopt;
    // Two missing files normally have equal stamps and return above. An entry from takeSeenFiles()
    // with an empty hash has size -1, so it differs from the default size 0 and needs this second
    // check.
    if (!now.exists)
        return seen->identity.exists ? std::optional<QString>(QStringLiteral("it was removed"))
                                     : std::nullopt;
    if (!seen->identity.exists)
        return QStringLiteral("it was written by another session since this one opened it");
    // A file that was only touched or rewritten with the same content has a new stamp but the old
    // hash, and is no change. If it cannot be read now, it is reported as changed.
    const std::optional<QByteArray> bytes = bytesOf(path);
    if (bytes && hashOf(*bytes) == seen->hash)
        return std::nullopt;
    return QStringLiteral("it was written by another session since this one opened it");
}

std::optional<QString> ProjectFileWatch::newerFile() {
    std::lock_guard lock(watchMutex);
    // QHash has no fixed order, so with several marked files any one of them may be returned.
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it) {
        if (it->newer)
            return it.key();
    }
    return std::nullopt;
}

void ProjectFileWatch::forget() {
    std::lock_guard lock(watchMutex);
    remembered.clear();
}

Value ProjectFileWatch::seenFiles() {
    std::lock_guard lock(watchMutex);
    List out;
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it) {
        // takeSeenFiles() expects exactly these three items in this order. The hash goes as hex
        // because it is raw bytes, not text.
        out.push_back(Value::makeList(
            {Value(it.key()), Value(QString::fromLatin1(it->hash.toHex())), Value(it->newer)}));
    }
    return Value::makeList(std::move(out));
}

void ProjectFileWatch::takeSeenFiles(const Value& seen) {
    if (!seen.isList())
        return;
    std::lock_guard lock(watchMutex);
    // Entries of another shape are skipped one by one. The rest are added to the table, replacing
    // those with the same path and leaving others in place.
    for (const Value& entry : seen.list()) {
        if (!entry.isList() || entry.list().size() != 3 || !entry.list()[0].isText() ||
            !entry.list()[1].isText() || !entry.list()[2].isBool())
            continue;
        Seen s;
        s.hash = QByteArray::fromHex(entry.list()[1].text().toLatin1());
        // A stamp no file has: the bytes decide.
        s.identity.exists = !s.hash.isEmpty();
        // No file has size -1, so the stamps never match and changeOf() goes on to compare the
        // hash.
        s.identity.size = -1;
        s.newer = entry.list()[2].toBool();
        remembered.insert(entry.list()[0].text(), std::move(s));
    }
}

std::optional<QString> ProjectFileWatch::newerProjectFile(const QString& plainCopy,
                                                          const QByteArray& plainText) {
    static const QString plain = QStringLiteral("_DUMMY.cvp");
    const QString copy = key(plainCopy);
    if (!copy.endsWith(plain))
        return std::nullopt;
    const QString project = copy.left(copy.size() - plain.size()) + QStringLiteral("_PROJECT.cvp");
    const Identity projectId = identityOf(project);
    const Identity copyId = identityOf(copy);
    // Equal times count as not newer. A missing copy has time 0, so an existing project file with
    // a later time goes on to the content check.
    if (!projectId.exists || projectId.modified <= copyId.modified)
        return std::nullopt;
    const std::optional<QByteArray> token = bytesOf(project);
    if (!token)
        return std::nullopt;
    try {
        const Value store =
            readLiteral(Generator::decodeBytes(Generator::universalLineEnds(*token)));
        if (!store.isDict())
            return std::nullopt;
        // A later time alone proves nothing. The project's store is written out the way a plain
        // copy is, and equal text means that both hold the same records.
        if (plainCopyText(store) == Generator::universalLineEnds(plainText))
            return std::nullopt;
    } catch (const std::exception&) {
        // Not readable with this installation's key: nothing can be told.
        return std::nullopt;
    }
    // The path is only reported; nothing is remembered until markNewer() is called for it.
    return project;
}

QByteArray plainCopyText(const Value& store) {
    QByteArray plain;
    // The kind itself is not written, and a kind whose value is no list adds nothing. Two kinds
    // with 2 and 1 records give three literals, each ended by a line feed; newerProjectFile()
    // compares this text exactly, so a change of format here alters its answer.
    for (const auto& [kind, records] : store.dict()) {
        if (!records.isList())
            continue;
        for (const Value& record : records.list()) {
            appendLiteral(plain, record);
            plain.append('\n');
        }
    }
    return plain;
}

}  // namespace core
