// PROJECT SAVE, PROJECT OPEN and PROJECT NAME.
#include "core/files/generator.h"
#include "core/files/plain_file.h"
#include "core/files/project_lock.h"
#include "core/files/project_watch.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/provenance.h"
#include "core/store/script_names.h"
#include "core/store/undo_history.h"
#include "core/store/value_literal.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace core {

using namespace records;

namespace {

const QString kOpenError = QStringLiteral("Error opening project");
const QString kVersionMismatch = QStringLiteral("PROJECT FILE VERSION MISMATCH");
const QString kNewerProjectFile = QStringLiteral("THE PROJECT FILE IS NEWER THAN THIS PLAIN COPY");
const QString kOpened = QStringLiteral("Project - Succesfully Opened");

// What this session read is what its save will compare with: the opened
// file as read, and the files the save writes as they are now.
void rememberOpenedFiles(const QString& path, const ProjectFileWatch::Stamp& stamp,
                         const QByteArray& bytes) {
    ProjectFileWatch::forget();
    ProjectFileWatch::read(path, stamp, bytes);
    const QString opened = QFileInfo(path).absoluteFilePath();
    QStringList targets;
    try {
        const QString& name = Database::PROJECT_FILE_NAME;
        if (name.isEmpty())
            return;
        const QString folder = Generator::workspacePath({Database::FOLDER_PROJECTS, name});
        targets = {folder + name + QStringLiteral("_PROJECT.cvp"),
                   folder + name + QStringLiteral("_DUMMY.cvp")};
    } catch (const CommandError&) {
        return;  // a name no save accepts
    }
    for (const QString& target : targets) {
        if (QFileInfo(target).absoluteFilePath() != opened)
            ProjectFileWatch::look(target);
    }
}

// A store read from a file must have the store's shape, or later commands
// would trip over it: kind -> list of records, each a non-empty list.
bool hasStoreShape(const Value& v) {
    if (!v.isDict())
        return false;
    for (const auto& [kind, records] : v.dict()) {
        if (!records.isList())
            return false;
        for (const Value& r : records.list()) {
            if (!r.isList() || r.list().empty())
                return false;
        }
    }
    return true;
}

// The version test of the encoded form: CONFIGURATION records are examined
// in order until one does not have exactly three fields.
bool versionAccepted(const Value& store) {
    if (!store.isDict())
        return false;
    const Value* configuration = store.dict().find(CONFIGURATION);
    if (!configuration || !configuration->isList())
        return false;
    for (const Value& record : configuration->list()) {
        if (!record.isList() || record.list().size() != CONFIGURATION_FIELDS)
            return false;
        if (Database::PASSWORD_ENABLE <= levels::ANY_COMPATIBILITY)
            return true;
        if (plainText(record.list()[2]) == VERSION_COMPATIBILITY)
            return true;
    }
    return false;
}

void setNameFromStore() {
    Database::PROJECT_FILE_NAME = Database::PROJECT_FILE_DEFAULT;
    const List named = Database::get_root_matrix({CONFIGURATION, CONFIG_FILE_NAME});
    if (!named.empty() && named.back().list().size() > 2) {
        Database::PROJECT_FILE_NAME = plainText(named.back().list()[2]);
    }
}

QByteArray platformLines(QByteArray text) {
#ifdef Q_OS_WIN
    text.replace("\n", "\r\n");
#endif
    return text;
}

}  // namespace

void Database::redrawShell() {
    Notifier::instance().rebuildTree();
    Notifier::instance().rebuildMenu();
    Notifier::instance().showIdleView();
}

QStringList Database::saveTargets() {
    const QString& name = PROJECT_FILE_NAME;
    const QString folder = Generator::workspacePath({FOLDER_PROJECTS, name});
    QStringList targets{folder + name + QStringLiteral("_PROJECT.cvp")};
    if (PASSWORD_ENABLE <= levels::PLAIN_COPIES)
        targets.push_back(folder + name + QStringLiteral("_DUMMY.cvp"));
    return targets;
}

QString Database::saveProjectCopy() {
    if (!projectOpen())
        throw CommandError(QStringLiteral("NO PROJECT OPEN"));
    const QString& name = PROJECT_FILE_NAME;
    Generator::fileKey();
    const QString folder = Generator::getPathString({FOLDER_PROJECTS, name});
    const QString written = workspace_write::addNew(
        folder, name + QStringLiteral("_PROJECT_COPY") + Generator::dateStamp(),
        QStringLiteral(".cvp"), Generator::encodeValue(list_of_tags), FileAccess::Shared,
        folder + name + QStringLiteral("_PROJECT_COPY.cvp"));
    FrameLogs::DisplayLog(QStringLiteral("PROJECT COPY SAVED: ") + folder + written);
    return folder + written;
}

void Database::exportDatbase(SaveOptions options) {
    if (!projectOpen())
        throw CommandError(QStringLiteral("NO PROJECT OPEN"));
    const QString name = PROJECT_FILE_NAME;
    // Refuse before changing anything when no key is configured.
    Generator::fileKey();
    const QStringList targets = saveTargets();
    const QString& projectFile = targets.front();
    if (ProjectLock::readOnly(projectFile)) {
        throw CommandError(
            QStringLiteral("PROJECT OPENED READ-ONLY - NOT SAVED: give it another name with "
                           "PROJECT NAME to save it as a copy"));
    }
    // A file the writer would refuse stops the save before any is written.
    for (const QString& target : targets) {
        const QFileInfo info(target);
        const QString refusal = workspace_write::refusalOf(info.absolutePath(), info.fileName());
        if (!refusal.isEmpty())
            throw CommandError(QStringLiteral("FILE NOT WRITTEN: %1: %2").arg(target, refusal));
    }
    if (!options.overLock) {
        if (const auto holder = ProjectLock::blocksSave(projectFile)) {
            throw SaveRefused(SaveRefused::Reason::Locked, projectFile,
                              QStringLiteral("THE PROJECT IS OPEN IN ANOTHER SESSION: %1 - %2")
                                  .arg(ProjectLock::describe(*holder), projectFile));
        }
    }
    if (!options.overChanges) {
        for (const QString& target : targets) {
            if (const std::optional<QString> why = ProjectFileWatch::changeOf(target)) {
                throw SaveRefused(SaveRefused::Reason::Changed, target,
                                  QStringLiteral("THE PROJECT FILE CHANGED SINCE IT WAS OPENED: "
                                                 "%1: %2")
                                      .arg(target, *why));
            }
        }
    }
    replace_root_matrix(
        {CONFIGURATION, CONFIG_FILE_TYPE},
        {Value::makeList({CONFIGURATION, CONFIG_FILE_TYPE, CONFIG_FILE_TYPE_PROJECT})});
    replace_root_matrix(
        {CONFIGURATION, CONFIG_COMPATIBILITY},
        {Value::makeList({CONFIGURATION, CONFIG_COMPATIBILITY, VERSION_COMPATIBILITY})});
    const QByteArray token = Generator::encodeValue(list_of_tags);
    const QStringList folders{FOLDER_PROJECTS, name};
    Generator::generateFile(folders, name + QStringLiteral("_PROJECT"), QStringLiteral(".cvp"),
                            token);
    ProjectFileWatch::wrote(projectFile, token);
    if (targets.size() > 1) {
        // Clear text of the whole project, scripts included: the owner's.
        const QByteArray plain = platformLines(plainCopyText(list_of_tags));
        Generator::generateFile(folders, name + QStringLiteral("_DUMMY"), QStringLiteral(".cvp"),
                                plain, FileAccess::OwnerOnly);
        ProjectFileWatch::wrote(targets[1], plain);
    }
    // Undoing past a save under a new name would make the next save write
    // into the old name's files again.
    if (!SAVED_NAME.isEmpty() && SAVED_NAME != name)
        UndoHistory::forgetSteps();
    SAVED_NAME = name;
    markSaved();
}

QByteArray Database::SAVED_FINGERPRINT;
QString Database::SAVED_NAME;

namespace {

// What the store holds as the user's work: each kind's records (kinds in
// name order), ordered by all their fields but the last and, where those
// are the same, in store order. So the order of one definition list's names
// counts, and the order between the records of different roots does not:
// saving a root's records puts them first in their kind, and a save that
// changes nothing must leave the project as it was saved. The derived kinds
// (mapped data and children, navigation entries) are left out.
QByteArray storeFingerprint() {
    struct Entry {
        QByteArray key;
        QByteArray last;
    };
    std::vector<std::pair<QString, const List*>> kinds;
    for (const auto& [kind, records] : Database::list_of_tags.dict()) {
        if (!records.isList() || records.list().empty() || kind == VIEWER_DATA ||
            kind == VIEWER_CHILDS || kind == NAVIGATION) {
            continue;
        }
        kinds.emplace_back(kind, &records.list());
    }
    std::sort(kinds.begin(), kinds.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<Entry> entries;
    for (const auto& [kind, records] : kinds) {
        entries.clear();
        entries.reserve(records->size());
        for (const Value& record : *records) {
            Entry entry;
            if (record.isList() && record.list().size() > 1) {
                const List& fields = record.list();
                for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
                    appendLiteral(entry.key, fields[i]);
                    entry.key.append('\x1f');  // literals escape control characters
                }
                appendLiteral(entry.last, fields.back());
            } else {
                appendLiteral(entry.key, record);
            }
            entries.push_back(std::move(entry));
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
        hash.addData(kind.toUtf8());
        hash.addData(QByteArrayView("\x1d", 1));
        for (const Entry& entry : entries) {
            hash.addData(entry.key);
            hash.addData(QByteArrayView("\x1e", 1));
            hash.addData(entry.last);
            hash.addData(QByteArrayView("\x1e", 1));
        }
    }
    hash.addData(Database::PROJECT_FILE_NAME.toUtf8());
    return hash.result();
}

}  // namespace

void Database::markSaved() {
    SAVED_FINGERPRINT = storeFingerprint();
    UndoHistory::markSaved();
}

bool Database::hasUnsavedChanges() {
    if (!projectOpen())
        return false;
    // The window's history knows without reading the store; the fingerprint
    // answers where there is none (the batch program, a history forgotten).
    if (const std::optional<bool> unsaved = UndoHistory::unsavedChanges())
        return *unsaved;
    return storeFingerprint() != SAVED_FINGERPRINT;
}

void Database::importCancelled() {
    list_of_tags_temp = Value::makeDict();
    redrawShell();
}

Database::OpenOutcome Database::openProjectFile(const QString& path, OpenOptions options) {
    list_of_tags_temp = Value::makeDict();
    const bool lineMode = PASSWORD_ENABLE <= levels::LINE_MODE && !options.encoded;
    if (!lineMode)
        Generator::fileKey();  // a missing key is said as such, not as a bad file

    // Opened for writing too, as a file another program holds locked or a
    // read-only file is not one to work on.
    const ProjectFileWatch::Stamp stamp = ProjectFileWatch::stampOf(path);
    PlainFile file = readPlainFile(path, true);
    if (file.status == PlainFile::Status::NotAFile)
        throw CommandError(notAFileMessage(path, file));
    if (file.status != PlainFile::Status::Read)
        return OpenOutcome::NotOpened;
    const QByteArray fileBytes = std::move(file.bytes);
    const QByteArray text = Generator::universalLineEnds(fileBytes);

    OpenOutcome outcome = OpenOutcome::Opened;
    if (lineMode) {
        // Lines as a text file iterates them: none in an empty file, and no
        // empty piece after the last line end.
        QList<QByteArray> lines;
        if (!text.isEmpty())
            lines = text.split('\n');
        if (text.endsWith('\n'))
            lines.removeLast();
        try {
            for (const QByteArray& line : lines) {
                const Value record = readLiteral(line);
                if (!record.isList() || record.list().empty() || !record.list().front().isText()) {
                    throw CommandError(kOpenError);
                }
                add_tag_to_Database_temp(record);
            }
        } catch (const std::exception&) {
            list_of_tags_temp = Value::makeDict();
            FrameLogs::DisplayLog(kOpenError);
            redrawShell();
            return OpenOutcome::Error;
        }
        if (lines.isEmpty()) {
            // An empty file holds no project: opening it is no success.
            FrameLogs::DisplayLog(kOpenError);
            redrawShell();
            return OpenOutcome::Error;
        }
        list_of_tags = list_of_tags_temp;
        list_of_tags_temp = Value::makeDict();
        UndoHistory::startFresh(true);
        Provenance::reset();  // what was mapped belongs to the project before
    } else {
        Value read;
        try {
            read = readLiteral(Generator::decodeBytes(text));
            // A file that passes the version test must still hold a store.
            if (versionAccepted(read) && !hasStoreShape(read))
                throw CommandError(kOpenError);
        } catch (const std::exception&) {
            FrameLogs::DisplayLog(kOpenError);
            redrawShell();
            return OpenOutcome::Error;
        }
        if (versionAccepted(read)) {
            list_of_tags = read;
            UndoHistory::startFresh(true);
            Provenance::reset();
        } else {
            outcome = OpenOutcome::VersionMismatch;
        }
    }
    setNameFromStore();
    FrameLogs::DisplayLog(outcome == OpenOutcome::VersionMismatch ? kVersionMismatch : kOpened);
    // A project whose names scripts cannot use opens whole, and says so: no
    // run starts until they are renamed.
    if (outcome == OpenOutcome::Opened) {
        if (const QStringList faults = scriptNameFaults(); !faults.isEmpty()) {
            FrameLogs::DisplayLog(QStringLiteral("RENAME BEFORE ANY RUN: %1 (%2)")
                                      .arg(faults.join(QStringLiteral(", ")), scriptNameRule()));
        }
    }
    if (outcome == OpenOutcome::Opened) {
        rememberOpenedFiles(path, stamp, fileBytes);
        if (lineMode && !options.olderCopyChosen) {
            if (const auto newer = ProjectFileWatch::newerProjectFile(path, fileBytes)) {
                ProjectFileWatch::markNewer(*newer);
                FrameLogs::DisplayLog(kNewerProjectFile + QStringLiteral(": ") + *newer);
            }
        }
        SAVED_NAME = PROJECT_FILE_NAME;
    }
    redrawShell();
    if (outcome == OpenOutcome::Opened)
        markSaved();
    return outcome;
}

void Database::editProjectName(const QString& new_name) {
    PROJECT_FILE_NAME = new_name;
    replace_root_matrix({CONFIGURATION, CONFIG_FILE_NAME},
                        {Value::makeList({CONFIGURATION, CONFIG_FILE_NAME, new_name})});
    FrameLogs::DisplayLog(QStringLiteral("Project renamed as ") + new_name);
    Notifier::instance().rebuildTree();
    Notifier::instance().rebuildMenu();
}

}  // namespace core
