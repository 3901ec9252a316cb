#include "core/files/recovery.h"

#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/undo_history.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace core {

namespace {

const QString kProject = QStringLiteral("PROJECT");
const QString kWorkspace = QStringLiteral("WORKSPACE");
const QString kStore = QStringLiteral("STORE");

QString folder() {
    const QString set = qEnvironmentVariable("CORVANE_RECOVERY_DIR");
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/corvane/recovery");
}

bool keyConfigured() {
    try {
        Generator::fileKey();
        return true;
    } catch (const CommandError&) {
        return false;
    }
}

}  // namespace

QString Recovery::path() {
    return folder() + QStringLiteral("/RECOVERY.cvr");
}

QString Recovery::write() {
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw CommandError(QStringLiteral("RECOVERY COPY NOT WRITTEN: ") + dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Value copy = Value::makeDict({{kProject, Database::PROJECT_FILE_NAME},
                                        {kWorkspace, Generator::WORKSPACE_DIR},
                                        {kStore, Database::list_of_tags}});
    const QByteArray bytes = keyConfigured() ? Generator::encodeValue(copy) : writeLiteral(copy);
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        throw CommandError(QStringLiteral("RECOVERY COPY NOT WRITTEN: ") + file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit())
        throw CommandError(QStringLiteral("RECOVERY COPY NOT WRITTEN: ") + file.errorString());
    return path();
}

namespace {

// The copy's fields, or a None value when there is none or it is unreadable.
Value readCopy() {
    QFile file(Recovery::path());
    if (!file.open(QIODevice::ReadOnly))
        return Value();
    const QByteArray bytes = file.readAll();
    try {
        const Value copy =
            readLiteral(bytes.startsWith("gAAAAA") ? Generator::decodeBytes(bytes) : bytes);
        if (!copy.isDict())
            return Value();
        const Value* store = copy.dict().find(kStore);
        const Value* project = copy.dict().find(kProject);
        if (!store || !store->isDict() || !project || !project->isText())
            return Value();
        return copy;
    } catch (const std::exception&) {
        return Value();
    }
}

}  // namespace

QString Recovery::waiting() {
    if (!QFile::exists(path()))
        return {};
    const Value copy = readCopy();
    return copy.isDict() ? copy.dict().find(kProject)->text() : QString();
}

bool Recovery::open() {
    const Value copy = readCopy();
    if (!copy.isDict()) {
        FrameLogs::DisplayLog(QStringLiteral("RECOVERY COPY NOT READABLE: ") + path());
        return false;
    }
    const Dict& fields = copy.dict();
    Database::list_of_tags = *fields.find(kStore);
    Database::list_of_tags_temp = Value::makeDict();
    Database::PROJECT_FILE_NAME = fields.find(kProject)->text();
    // A project of its own, nothing of it saved.
    UndoHistory::startFresh(false);
    if (const Value* ws = fields.find(kWorkspace); ws && ws->isText())
        Generator::WORKSPACE_DIR = ws->text();
    Provenance::reset();
    // Nothing of it is saved: the title says so until PROJECT SAVE.
    Database::SAVED_FINGERPRINT.clear();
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
