/*
 * Writes a file in full under a temporary name and then moves it to its real one. On Unix,
 * replace(), addNew() and place() open the folder as a FolderHandle and name the target relative
 * to its descriptor; refusalAt() judges what holds the name, createTemporary() and writeAll()
 * produce the content, and setMode() sets the permissions. replace() and place() move over the
 * name, addNew() only to a free one. Failures leave through refuse(), which throws, so replace()
 * and addNew() see to it that their temporary file is gone first. Other platforms go through
 * QSaveFile and QFile.
 */
#include "core/files/workspace_write.h"

#include "core/files/file_owner.h"
#include "core/store/command_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace core::workspace_write {

namespace {

[[noreturn]] void refuse(const QString& shown, const QString& reason) {
    throw CommandError(QStringLiteral("FILE NOT WRITTEN: %1: %2").arg(shown, reason));
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

#ifdef Q_OS_UNIX

// The folder, opened once: every step below names files relative to it,
// so a folder swapped for another on the way cannot move the write.
class FolderHandle {
  public:
    // When the open fails, refuse() throws out of the constructor and the destructor does not run,
    // so only a descriptor that was really opened gets closed.
    FolderHandle(const QString& folder, const QString& shown) {
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            refuse(shown, error == ENOENT ? QStringLiteral("the folder %1 is missing").arg(folder)
                                          : QStringLiteral("%1: %2").arg(folder, errnoText(error)));
        }
    }
    ~FolderHandle() { ::close(fd_); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

QString kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link, and links are not followed");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    return QStringLiteral("it is not a regular file");
}

QString refusalAt(int dir, const QByteArray& name) {
    struct stat st {};
    // Looks at the link itself. If it were followed, a link to a regular file of this user would
    // pass as that file.
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};  // not there: a new file
    if (!S_ISREG(st.st_mode))
        return kindOf(st.st_mode);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to %1; save under another name")
            .arg(ownerName(st.st_uid));
    return {};
}

// A new, empty file of ours in the folder under a fresh name; its name.
int createTemporary(int dir, const QByteArray& name, mode_t mode, QByteArray& tmpName,
                    const QString& shown) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Only 64 bytes of the name are kept and a 64-bit number has at most 13 digits in base 36,
        // so the result has at most 1 + 64 + 1 + 13 + 5 = 84 bytes, even for a long target name.
        tmpName = "." + name.left(64) + "." +
                  QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".part";
        const int fd = ::openat(dir, tmpName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            refuse(shown, errnoText(errno));
    }
    refuse(shown, QStringLiteral("no temporary name was free"));
}

void writeAll(int fd, QByteArrayView bytes, int dir, const QByteArray& tmpName,
              const QString& shown) {
    // write() may take fewer bytes than asked: if it takes 6 of 10, at moves on by 6 and left
    // becomes 4. EINTR means nothing was taken, so the same range is tried again.
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    // Keeps the first failure, since close() and unlinkat() below may change errno. On failure fd
    // is closed here; on success it stays open and the caller closes it.
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        at += n;
        left -= n;
    }
    // A full disk may only show at the flush.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        ::unlinkat(dir, tmpName.constData(), 0);
        refuse(shown, errnoText(error));
    }
}

// The mode a file gets: owner-only, or the mode of the file it replaces,
// or what the umask leaves of 0666 for a new one (the creation gave that).
void setMode(int fd, int dir, const QByteArray& name, FileAccess access) {
    if (access == FileAccess::OwnerOnly) {
        ::fchmod(fd, 0600);
        return;
    }
    struct stat st {};
    // The mask drops the file type and the setuid, setgid and sticky bits: 0102755 becomes 0755.
    // Without a regular file under the name, the mode stays as it is.
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 0777);
}

// Renames without replacing: false when the name is taken.
bool renameNoReplace(int dir, const QByteArray& from, const QByteArray& to, int& error) {
#ifdef SYS_renameat2
    // Called by number, so no C library wrapper is needed. A taken name gives EEXIST, which goes
    // back to the caller; only EINVAL and ENOSYS lead on to the link method.
    if (::syscall(SYS_renameat2, dir, from.constData(), dir, to.constData(), 1u /* NOREPLACE */) ==
        0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
#endif
    // A file system without it: a second link fails on a taken name too.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) != 0) {
        error = errno;
        return false;
    }
    ::unlinkat(dir, from.constData(), 0);
    return true;
}

#endif

}  // namespace

QString refusalOf(const QString& folder, const QString& name) {
#ifdef Q_OS_UNIX
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return {};
    const QString reason = refusalAt(dir, QFile::encodeName(name));
    ::close(dir);
    return reason;
#else
    const QFileInfo info(QDir(folder).filePath(name));
    // Tested before exists() and isFile(), which follow the link and would judge its target.
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link, and links are not followed");
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a regular file");
    return {};
#endif
}

QString folderRefusal(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    // lstat() resolves links in the parent parts of path and reports only on the last part, so
    // each folder on the way needs its own call.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    if (st.st_uid == ::geteuid() || st.st_uid == 0)
        return {};
    return QStringLiteral(
               "the folder %1 is a symbolic link of %2, and links of others are not "
               "followed")
        .arg(path, ownerName(st.st_uid));
#else
    (void)path;
    return {};
#endif
}

void replace(const QString& folder, const QString& name, QByteArrayView bytes, FileAccess access,
             const QString& shown) {
#ifdef Q_OS_UNIX
    const FolderHandle dir(folder, shown);
    const QByteArray target = QFile::encodeName(name);
    if (const QString reason = refusalAt(dir.fd(), target); !reason.isEmpty())
        refuse(shown, reason);
    QByteArray tmpName;
    const int fd = createTemporary(dir.fd(), target, access == FileAccess::OwnerOnly ? 0600 : 0666,
                                   tmpName, shown);
    // The mode is set before the content is written, so owner-only bytes do not sit in a file with
    // wider rights even briefly.
    setMode(fd, dir.fd(), target, access);
    writeAll(fd, bytes, dir.fd(), tmpName, shown);
    ::close(fd);
    // Asked again at the last moment; the rename itself never follows a
    // link that appears under the name meanwhile, it replaces it.
    if (const QString reason = refusalAt(dir.fd(), target); !reason.isEmpty()) {
        ::unlinkat(dir.fd(), tmpName.constData(), 0);
        refuse(shown, reason);
    }
    // Both names are in one folder, so this is a single atomic step: a reader finds the old file
    // or the whole new one. writeAll() flushed the bytes before the name points to them.
    if (::renameat(dir.fd(), tmpName.constData(), dir.fd(), target.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir.fd(), tmpName.constData(), 0);
        refuse(shown, errnoText(error));
    }
#else
    if (const QString reason = refusalOf(folder, name); !reason.isEmpty())
        refuse(shown, reason);
    // QSaveFile writes beside the target and renames in commit(). The conditions run left to
    // right, so a short write does not reach commit() and the old file stays.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        refuse(shown, file.errorString());
    if (access == FileAccess::OwnerOnly)
        QFile::setPermissions(QDir(folder).filePath(name),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

QString addNew(const QString& folder, const QString& stem, const QString& ext, QByteArrayView bytes,
               FileAccess access, const QString& shown) {
#ifdef Q_OS_UNIX
    const FolderHandle dir(folder, shown);
    QByteArray tmpName;
    const QByteArray first = QFile::encodeName(stem + ext);
    const int fd = createTemporary(dir.fd(), first, access == FileAccess::OwnerOnly ? 0600 : 0666,
                                   tmpName, shown);
    if (access == FileAccess::OwnerOnly)
        ::fchmod(fd, 0600);
    writeAll(fd, bytes, dir.fd(), tmpName, shown);
    ::close(fd);
    // The content is written once and only the rename repeats. With stem a and ext .txt the tries
    // are a.txt, a_2.txt, a_3.txt, up to a_9999.txt.
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? stem + ext : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext);
        int error = 0;
        if (renameNoReplace(dir.fd(), tmpName, QFile::encodeName(name), error))
            return name;
        if (error != EEXIST) {
            ::unlinkat(dir.fd(), tmpName.constData(), 0);
            refuse(shown, errnoText(error));
        }
    }
    ::unlinkat(dir.fd(), tmpName.constData(), 0);
    refuse(shown, QStringLiteral("no free name for %1").arg(stem + ext));
#else
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? stem + ext : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext);
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        replace(folder, name, bytes, access, shown);
        return name;
    }
    refuse(shown, QStringLiteral("no free name for %1").arg(stem + ext));
#endif
}

QString makePrivateFolder(const QString& folder, const QString& shown) {
#ifdef Q_OS_UNIX
    QByteArray pattern =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".corvane-XXXXXX")));
    // mkdtemp() replaces the six X in pattern itself, so the buffer must be writable and holds the
    // real name afterwards.
    if (!::mkdtemp(pattern.data()))
        refuse(shown, errnoText(errno));
    return QFile::decodeName(pattern);
#else
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(
            QStringLiteral(".corvane-%1").arg(QRandomGenerator::system()->generate64(), 0, 36));
        if (QDir().mkdir(path))
            return path;
    }
    refuse(shown, QStringLiteral("no private folder could be made in %1").arg(folder));
#endif
}

void removePrivateFolder(const QString& path) {
    QDir(path).removeRecursively();
}

void place(const QString& written, const QString& folder, const QString& name, FileAccess access,
           const QString& shown) {
#ifdef Q_OS_UNIX
    const FolderHandle dir(folder, shown);
    const QByteArray target = QFile::encodeName(name);
    // Opened only to set the mode and flush: the content is already there, and both calls work on
    // a read-only descriptor.
    const int fd =
        ::open(QFile::encodeName(written).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        refuse(shown, errnoText(errno));
    setMode(fd, dir.fd(), target, access);
    ::fsync(fd);
    ::close(fd);
    if (const QString reason = refusalAt(dir.fd(), target); !reason.isEmpty())
        refuse(shown, reason);
    // A rename does not cross file systems, which is why written must lie in a private folder
    // inside folder. On failure it stays there until removePrivateFolder().
    if (::renameat(AT_FDCWD, QFile::encodeName(written).constData(), dir.fd(),
                   target.constData()) != 0)
        refuse(shown, errnoText(errno));
#else
    if (const QString reason = refusalOf(folder, name); !reason.isEmpty())
        refuse(shown, reason);
    const QString path = QDir(folder).filePath(name);
    // QFile::rename() does not overwrite, so the old file has to go first.
    QFile::remove(path);
    if (!QFile::rename(written, path))
        refuse(shown, QStringLiteral("it could not be moved into place"));
    (void)access;
#endif
}

}  // namespace core::workspace_write
