/*
 * Saves the in-memory store to one encoded file and turns that file back into the running project
 * later. write() packs the project name, workspace, store and seen project files into one dict and
 * passes its encoding to workspace_write::replace(). waiting() and open() both read through
 * readCopy(), which gives either checked fields or a refusal text, and a refused copy stays on
 * disk. open() overwrites shared state in Database, Generator and ProjectFileWatch, so it does
 * that only after the copy has passed.
 */
#include "core/files/recovery.h"

#include "core/files/generator.h"
#include "core/files/own_folder.h"
#include "core/files/project_lock.h"
#include "core/files/project_watch.h"
#include "core/files/workspace_write.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/undo_history.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace core {

namespace {

// Writing and reading share these keys. A copy without PROJECT or STORE is refused, while a
// missing WORKSPACE or SEEN is merely skipped by open(), so renaming a key changes what happens to
// copies already on disk.
const QString kProject = QStringLiteral("PROJECT");
const QString kWorkspace = QStringLiteral("WORKSPACE");
const QString kStore = QStringLiteral("STORE");
const QString kSeen = QStringLiteral("SEEN");
const QString kFileName = QStringLiteral("RECOVERY.cvr");

// An empty variable counts as unset. With the variable at /data/r, path() gives
// /data/r/RECOVERY.cvr.
QString folder() {
    const QString set = qEnvironmentVariable("CORVANE_RECOVERY_DIR");
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/corvane/recovery");
}

// A copy waits, readable or not: either its fields or why it is refused.
struct Copy {
    // Three states: present false means nothing waits, present with a refusal means a file that
    // must not be used, and present with an empty refusal means the fields passed the checks.
    bool present = false;
    Value fields;
    QString refusal;
};

// A copy holds a whole store and is loaded as the user's work, with its
// scripts: only the user's own file in the user's own folder, encrypted and
// authenticated with the installation's key, is taken.
Copy readCopy() {
    Copy copy;
    const QString dir = folder();
    const QString shown = Recovery::path();
#ifdef Q_OS_UNIX
    // exists() follows links and is false for a dangling one, so the link test sends that case on
    // to be refused, not ignored.
    if (!QFileInfo::exists(shown) && !QFileInfo(shown).isSymLink())
        return copy;
    copy.present = true;
    const OwnFolder own = openOwnFolder(dir);
    if (own.fd < 0) {
        copy.refusal = own.problem;
        return copy;
    }
    // O_NONBLOCK keeps a FIFO under this name from hanging the open, and O_NOFOLLOW makes a link
    // fail with ELOOP.
    const int fd = ::openat(own.fd, QFile::encodeName(kFileName).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(own.fd);
    if (fd < 0) {
        copy.refusal = errno == ELOOP ? QStringLiteral("%1 is a symbolic link").arg(shown)
                                      : QStringLiteral("%1 cannot be read").arg(shown);
        return copy;
    }
    // The test looks at the open descriptor, so the file that passes is the same one that is read
    // below.
    if (const QString problem = ownFileProblem(fd, shown); !problem.isEmpty()) {
        ::close(fd);
        copy.refusal = problem;
        return copy;
    }
    QFile file;
    QByteArray bytes;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        bytes = file.readAll();
    else
        ::close(fd);
#else
    QFile file(shown);
    if (!file.exists())
        return copy;
    copy.present = true;
    if (!file.open(QIODevice::ReadOnly)) {
        copy.refusal = QStringLiteral("%1 cannot be read").arg(shown);
        return copy;
    }
    const QByteArray bytes = file.readAll();
#endif
    try {
        const Value fields = readLiteral(Generator::decodeBytes(bytes));
        const Value* store = fields.isDict() ? fields.dict().find(kStore) : nullptr;
        const Value* project = fields.isDict() ? fields.dict().find(kProject) : nullptr;
        // open() and waiting() dereference these two fields without a test of their own and rely
        // on this check.
        if (!store || !store->isDict() || !project || !project->isText()) {
            copy.refusal = QStringLiteral("%1 holds no project").arg(shown);
            return copy;
        }
        copy.fields = fields;
    } catch (const std::exception&) {
        copy.refusal =
            QStringLiteral("%1 is not a copy made with this installation's key").arg(shown);
    }
    return copy;
}

void tellRefused(const Copy& copy) {
    FrameLogs::DisplayLog(QStringLiteral("RECOVERY COPY REFUSED, LEFT IN PLACE: ") + copy.refusal);
}

}  // namespace

QString Recovery::path() {
    return folder() + QLatin1Char('/') + kFileName;
}

QString Recovery::write() {
    const QString dir = folder();
    // Only a copy the next start can trust is worth writing.
    try {
        // Called for its exception alone; the result is dropped.
        Generator::fileKey();
    } catch (const CommandError&) {
        throw CommandError(QStringLiteral("RECOVERY COPY NOT WRITTEN: no file key is configured"));
    }
    const OwnFolder own = openOwnFolder(dir);
    if (own.fd < 0)
        throw CommandError(QStringLiteral("RECOVERY COPY NOT WRITTEN: ") + own.problem);
#ifdef Q_OS_UNIX
    ::close(own.fd);
#endif
    const Value copy = Value::makeDict({{kProject, Database::PROJECT_FILE_NAME},
                                        {kWorkspace, Generator::WORKSPACE_DIR},
                                        {kStore, Database::list_of_tags},
                                        {kSeen, ProjectFileWatch::seenFiles()}});
    try {
        workspace_write::replace(dir, kFileName, Generator::encodeValue(copy),
                                 FileAccess::OwnerOnly, path());
    } catch (const CommandError& e) {
        throw CommandError(QStringLiteral("RECOVERY COPY NOT WRITTEN: ") + e.message());
    }
    // The window ends under the copy: its lock goes with it.
    ProjectLock::release();
    return path();
}

QString Recovery::waiting() {
    const Copy copy = readCopy();
    if (!copy.present)
        return {};
    // A refused copy is logged and then looks to the caller like no copy.
    if (!copy.refusal.isEmpty()) {
        tellRefused(copy);
        return {};
    }
    return copy.fields.dict().find(kProject)->text();
}

bool Recovery::open() {
    // Read before anything is changed: on a refusal the current store, project name and lock stay
    // as they were.
    const Copy copy = readCopy();
    if (!copy.present || !copy.refusal.isEmpty()) {
        if (copy.present)
            tellRefused(copy);
        else
            FrameLogs::DisplayLog(QStringLiteral("RECOVERY COPY NOT READABLE: ") + path());
        return false;
    }
    const Dict& fields = copy.fields.dict();
    ProjectLock::release();
    Database::list_of_tags = *fields.find(kStore);
    Database::list_of_tags_temp = Value::makeDict();
    Database::PROJECT_FILE_NAME = fields.find(kProject)->text();
    // A project of its own, nothing of it saved.
    UndoHistory::startFresh(false);
    if (const Value* ws = fields.find(kWorkspace); ws && ws->isText())
        Generator::WORKSPACE_DIR = ws->text();
    // The project files as the session that wrote the copy last saw them:
    // a save compares with those.
    ProjectFileWatch::forget();
    if (const Value* seen = fields.find(kSeen))
        ProjectFileWatch::takeSeenFiles(*seen);
    Provenance::reset();
    // Nothing of it is saved: the title says so until PROJECT SAVE.
    Database::SAVED_FINGERPRINT.clear();
    // Removed only after its fields were taken over, so an exception earlier in this method leaves
    // the copy on disk.
    discard();
    FrameLogs::DisplayLog(QStringLiteral("PROJECT ") + Database::PROJECT_FILE_NAME +
                          QStringLiteral(" RECOVERED - SAVE IT TO KEEP IT"));
    Database::redrawShell();
    return true;
}

void Recovery::discard() {
    QFile::remove(path());
}

}  // namespace core
