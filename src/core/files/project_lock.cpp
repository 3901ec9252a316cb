/*
 * Keeps a lock file beside the open project so that sessions can tell who has it, and remembers
 * which lock this process holds and what was chosen about a file locked by others. take() creates
 * the lock file, or reads the holder from an existing one and then refuses or takes over;
 * release() removes it again. Questions about other holders read the disk anew each time, while
 * the remembered paths live in memory under one mutex. That mutex is not recursive, so release()
 * and held(), which lock it themselves, must be called without it.
 */
#include "core/files/project_lock.h"

#include "core/files/plain_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace core {

namespace {

// Guards the three paths below. They are stored as normalPath() gives them and compared as text;
// empty means none. Each is a single slot, so a later path replaces the earlier one.
std::mutex stateMutex;
QString heldFile;
QString disregarded;
QString readOnlyFile;

// Lets "/work/x/../a.cvp" and "/work/a.cvp" compare equal. Symbolic links are not resolved, so a
// link and its target count as two files.
QString normalPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

long long thisPid() {
#ifdef Q_OS_UNIX
    return static_cast<long long>(::getpid());
#else
    return 0;
#endif
}

QString userName() {
#ifdef Q_OS_UNIX
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    // The name found points into buffer, so it is copied into a QString before returning. A user
    // without an entry gets a numbered name such as "user 1000".
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(::geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString hostName() {
    return QSysInfo::machineHostName();
}

// A field of the lock line: no separators, no line ends, no control characters.
QString field(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char(',') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text;
}

QByteArray lockLine() {
    // readLock() picks the fields by position, which is why field() turns commas in the names into
    // spaces.
    return QStringLiteral("%1,%2,%3,%4\n")
        .arg(field(userName()), field(hostName()))
        .arg(thisPid())
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
        .toUtf8();
}

std::optional<ProjectLock::Holder> readLock(const QString& path) {
    const PlainFile file = readPlainFile(path);
    if (file.status != PlainFile::Status::Read)
        return std::nullopt;
    // A lock is one short line; anything longer is no lock of ours.
    const QStringList fields = QString::fromUtf8(file.bytes.left(4096)).trimmed().split(',');
    ProjectLock::Holder holder;
    if (fields.size() >= 4) {
        holder.user = fields[0];
        holder.host = fields[1];
        holder.pid = fields[2].toLongLong();
        holder.time = fields[3];
    } else {
        // Host stays empty and pid 0, so alive() takes this for a holder on another host and the
        // lock is not taken over. An empty file, as seen between another session's open and its
        // write, also ends here.
        holder.user = QStringLiteral("an unknown user");
    }
    return holder;
}

bool isThisProcess(const ProjectLock::Holder& h) {
    return h.host == hostName() && h.pid == thisPid();
}

// Whether the holder may still be working: true for any other host.
bool alive(const ProjectLock::Holder& h) {
    if (h.host != hostName())
        return true;
#ifdef Q_OS_UNIX
    // Text that is no number parses to 0, and kill() with 0 or a negative number addresses process
    // groups, not one process.
    if (h.pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(h.pid), 0) == 0 || errno == EPERM;
#else
    return true;
#endif
}

bool createLock(const QString& path) {
#ifdef Q_OS_UNIX
    // O_EXCL makes the check and the creation one step, so of two sessions trying at once only one
    // succeeds.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray line = lockLine();
    const bool written = ::write(fd, line.constData(), line.size()) == line.size();
    ::close(fd);
    // A partly written lock would name no proper holder and keep others out, so it is removed.
    if (!written)
        ::unlink(QFile::encodeName(path).constData());
    return written;
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    return file.write(lockLine()) > 0;
#endif
}

}  // namespace

QString ProjectLock::guardedFile(const QString& opened) {
    static const QString plain = QStringLiteral("_DUMMY.cvp");
    QString file = normalPath(opened);
    // "/work/a_DUMMY.cvp" becomes "/work/a_PROJECT.cvp"; other names pass through unchanged.
    if (file.endsWith(plain))
        file = file.left(file.size() - plain.size()) + QStringLiteral("_PROJECT.cvp");
    return file;
}

QString ProjectLock::lockPath(const QString& projectFile) {
    const QFileInfo info(normalPath(projectFile));
    // "/work/a.cvp" gives "/work/.~lock.a.cvp#".
    return info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#');
}

std::optional<ProjectLock::Holder> ProjectLock::otherHolder(const QString& projectFile) {
    const std::optional<Holder> holder = readLock(lockPath(projectFile));
    if (!holder || isThisProcess(*holder) || !alive(*holder))
        return std::nullopt;
    return holder;
}

QString ProjectLock::describe(const Holder& h) {
    QString text = h.user;
    if (!h.host.isEmpty())
        text += QStringLiteral(" ON ") + h.host;
    if (h.pid > 0)
        text += QStringLiteral(" (PROCESS %1)").arg(h.pid);
    const QDateTime since = QDateTime::fromString(h.time, Qt::ISODate);
    if (since.isValid())
        text += QStringLiteral(" SINCE ") + since.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return text;
}

bool ProjectLock::take(const QString& projectFile) {
    const QString file = normalPath(projectFile);
    if (held() == file)
        return true;
    const QString path = lockPath(file);
    // After a stale lock is removed another session may create its own first, so the next round
    // tries and judges again. When the lock cannot be created at all, as in a folder without write
    // permission, the rounds run out and the result is false.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (createLock(path)) {
            // The old lock goes only once the new one exists, so a refused take() leaves the
            // earlier project locked. release() must also come before heldFile is set, as it
            // clears that path.
            release();
            std::lock_guard lock(stateMutex);
            heldFile = file;
            return true;
        }
        const std::optional<Holder> holder = readLock(path);
        if (holder && isThisProcess(*holder)) {
            release();
            std::lock_guard lock(stateMutex);
            heldFile = file;
            return true;
        }
        if (holder && alive(*holder))
            return false;
        // Left by a process that has ended (or unreadable): taken over.
        QFile::remove(path);
    }
    return false;
}

void ProjectLock::release() {
    QString file;
    {
        std::lock_guard lock(stateMutex);
        file = heldFile;
        heldFile.clear();
    }
    if (file.isEmpty())
        return;
    const QString path = lockPath(file);
    // The file is read again because another session may have replaced the lock since; theirs must
    // stay.
    if (const std::optional<Holder> holder = readLock(path); holder && isThisProcess(*holder))
        QFile::remove(path);
}

QString ProjectLock::held() {
    std::lock_guard lock(stateMutex);
    return heldFile;
}

void ProjectLock::disregard(const QString& projectFile) {
    std::lock_guard lock(stateMutex);
    disregarded = normalPath(projectFile);
}

void ProjectLock::openReadOnly(const QString& projectFile) {
    std::lock_guard lock(stateMutex);
    readOnlyFile = normalPath(projectFile);
}

bool ProjectLock::readOnly(const QString& projectFile) {
    std::lock_guard lock(stateMutex);
    return !readOnlyFile.isEmpty() && readOnlyFile == normalPath(projectFile);
}

std::optional<ProjectLock::Holder> ProjectLock::blocksSave(const QString& projectFile) {
    {
        // The choice belongs to the path, not to one holder, so it also covers a lock that someone
        // else takes later. The mutex is let go before otherHolder() reads the disk.
        std::lock_guard lock(stateMutex);
        if (!disregarded.isEmpty() && disregarded == normalPath(projectFile))
            return std::nullopt;
    }
    return otherHolder(projectFile);
}

void ProjectLock::reset() {
    release();
    std::lock_guard lock(stateMutex);
    disregarded.clear();
    readOnlyFile.clear();
}

}  // namespace core
