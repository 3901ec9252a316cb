/*
 * Reads a regular file whole into memory, or reports why it did not. The result starts as
 * NotOpened, so a failed open, stat or read just returns it, and Read is set last, once the bytes
 * are in. On Unix the type is judged on the opened descriptor, elsewhere on the path before
 * opening.
 */
#include "core/files/plain_file.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace core {

namespace {

#ifdef Q_OS_UNIX
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}
#endif

}  // namespace

PlainFile readPlainFile(const QString& path, bool writable) {
    PlainFile result;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // A folder refuses to open for writing; ask what it is first, so that it
    // is named as such rather than passed over as unopenable.
    int fd = ::open(name.constData(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    // EISDIR comes from asking to write; opened read-only, a folder gets through and the fstat
    // check below names it.
    if (fd < 0 && errno == EISDIR) {
        result.status = PlainFile::Status::NotAFile;
        result.what = kindOf(S_IFDIR);
        return result;
    }
    if (fd < 0)
        return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = PlainFile::Status::NotAFile;
        result.what = kindOf(st.st_mode);
        return result;
    }
    // Regular files never block; reading goes on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    // On success QFile owns the descriptor and closes it; on failure it is still ours. ReadOnly is
    // enough, since the open above has already tested write access.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return result;
    }
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        result.status = PlainFile::Status::NotAFile;
        result.what = info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a file");
        return result;
    }
    QFile file(path);
    // ExistingOnly keeps ReadWrite from creating a missing file.
    if (!file.open((writable ? QIODevice::ReadWrite : QIODevice::ReadOnly) |
                   QIODevice::ExistingOnly))
        return result;
#endif
    result.bytes = file.readAll();
    // A read that breaks off drops its partial bytes, so they cannot pass for the whole file.
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        return result;
    }
    result.status = PlainFile::Status::Read;
    return result;
}

QString notAFileMessage(const QString& path, const PlainFile& file) {
    return QStringLiteral("NOT A FILE: %1 is %2").arg(path, file.what);
}

}  // namespace core
