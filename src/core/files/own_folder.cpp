/*
 * Opens a folder, or checks an open file, on the condition that it belongs to the effective user
 * and neither group nor others can write to it. openOwnFolder makes the folder when missing, opens
 * it and judges the descriptor; a refusal fills the problem text and leaves fd at -1.
 * ownFileProblem puts the same owner and mode tests to a handle the caller keeps. Outside Unix
 * neither test is made.
 */
#include "core/files/own_folder.h"

#include "core/files/file_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace core {

OwnFolder openOwnFolder(const QString& folder) {
    OwnFolder result;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // EEXIST passes, as the folder may be there already; the checks below decide whether it will
    // do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        result.problem = QStringLiteral("%1 cannot be made: %2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result.problem = errno == ELOOP ? QStringLiteral("%1 is a symbolic link").arg(folder)
                         : errno == ENOTDIR
                             ? QStringLiteral("%1 is not a folder").arg(folder)
                             : QStringLiteral("%1: %2").arg(
                                   folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // Checked on the opened folder: what is checked is what is used.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        result.problem = QStringLiteral("%1 is not a folder").arg(folder);
    } else if (st.st_uid != ::geteuid()) {
        // Mode 0755 passes this test, while 0775 has the group write bit and is refused.
        result.problem = QStringLiteral("%1 belongs to %2").arg(folder, ownerName(st.st_uid));
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        result.problem =
            QStringLiteral("%1 is writable by others (mode %2)").arg(folder, modeText(st.st_mode));
    }
    // A refused folder is closed here, so the caller has a descriptor to close only on success.
    if (!result.problem.isEmpty()) {
        ::close(fd);
        return result;
    }
    result.fd = fd;
#else
    // There is no descriptor on this branch: 0 only marks success against the default -1.
    if (!QDir().mkpath(folder))
        result.problem = QStringLiteral("%1 cannot be made").arg(folder);
    else
        result.fd = 0;
#endif
    return result;
}

QString ownFileProblem(int fd, const QString& shown) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(shown);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to %2").arg(shown, ownerName(st.st_uid));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 is writable by others (mode %2)")
            .arg(shown, modeText(st.st_mode));
#else
    (void)fd;
    (void)shown;
#endif
    return {};
}

}  // namespace core
