#include "core/store/state_fields.h"
#include "core/files/generator.h"
#include "core/files/plain_file.h"
#include "core/log/frame_logs.h"
#include "core/store/command_error.h"
#include "core/store/database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace core {

thread_local QString Generator::LAST_PATH;
CORVANE_STATE_FIELD(Generator::LAST_PATH, RunTravel::Copied);
QString Generator::WORKSPACE_DIR;
// Per thread: a worker notes its writes only on the thread that asked.
thread_local List* Generator::DEFERRED_WRITES = nullptr;

QByteArray Generator::universalLineEnds(QByteArray bytes) {
    if (!bytes.contains('\r'))
        return bytes;
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    return bytes;
}

QString Generator::workspaceHolding(const QString& projectFile) {
    // By the path's text alone: WORKSPACE / CORVANE / PROJECTS / <project> / file.
    const QString folder = QDir::cleanPath(QFileInfo(projectFile).absolutePath());
    QStringList parts = folder.split(QLatin1Char('/'));
    if (parts.size() < 4 || parts[parts.size() - 2] != Database::FOLDER_PROJECTS ||
        parts[parts.size() - 3] != Database::FOLDER_MAIN) {
        return {};
    }
    parts.resize(parts.size() - 3);
    const QString root = parts.join(QLatin1Char('/'));
    return root.isEmpty() ? QStringLiteral("/") : root;
}

namespace {

// A folder or file name must name exactly one entry of its folder: names
// reach the writer from users and from opened files.
bool isSingleComponent(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

void requireFolderNames(const QStringList& path_list) {
    for (const QString& name : path_list) {
        if (!isSingleComponent(name)) {
            throw CommandError(QStringLiteral("INVALID FOLDER NAME: %1").arg(name));
        }
    }
}

QString workspaceParent() {
    return Generator::WORKSPACE_DIR.isEmpty() ? QDir::currentPath()
                                              : QDir(Generator::WORKSPACE_DIR).absolutePath();
}

// Steps from the workspace parent through CORVANE and the given folders,
// creating what is missing; returns the last folder with a trailing "/".
QString walkFolders(const QStringList& path_list) {
    Generator::LAST_PATH = QStringLiteral("FILE GENERATED: ");
    QString path = workspaceParent();
    QStringList names{Database::FOLDER_MAIN};
    names += path_list;
    for (const QString& name : names) {
        Generator::LAST_PATH += QStringLiteral(" > ") + name;
        if (name.isEmpty())
            continue;
        path += QLatin1Char('/') + name;
        const bool workspaceRoot = name == Database::FOLDER_MAIN && !QFileInfo::exists(path);
        // Another user's link inside a shared workspace would move every
        // write below it elsewhere.
        if (const QString refusal = workspace_write::folderRefusal(path); !refusal.isEmpty())
            throw CommandError(QStringLiteral("FILE NOT WRITTEN: ") + refusal);
        // A folder that cannot be made shows up as a failed write later.
        QDir().mkdir(path);
        // The workspace is made by the first file written into it, and the
        // user is told where it now is.
        if (workspaceRoot && QFileInfo(path).isDir()) {
            FrameLogs::noteForStatus(QStringLiteral("WORKSPACE CREATED: ") +
                                     QDir::toNativeSeparators(path));
        }
    }
    return QDir::fromNativeSeparators(path) + QLatin1Char('/');
}

// Why the folder a file goes into is missing: what stands where a folder on
// its way should be, or the folder that could not be made. Empty when the
// folder is there.
QString missingFolderReason(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return {};
    QString missing = folder;
    QString up = QFileInfo(missing).absolutePath();
    while (up != missing && !QFileInfo::exists(up)) {
        missing = up;
        up = QFileInfo(up).absolutePath();
    }
    const QFileInfo blocker(QFileInfo::exists(missing) ? missing : up);
    if (blocker.exists() && !blocker.isDir())
        return QStringLiteral("%1 is a file, not a folder").arg(blocker.absoluteFilePath());
    if (blocker.exists() && !blocker.isWritable()) {
        return QStringLiteral("the folder %1 cannot be made in %2: it is not writable")
            .arg(QFileInfo(missing).fileName(), blocker.absoluteFilePath());
    }
    return QStringLiteral("the folder %1 could not be made").arg(missing);
}

// Adds to a failed write why the folder it goes into is missing, where
// that is the reason.
template <class Write>
void writeExplained(const QString& folder, const QString& shown, Write write) {
    try {
        write();
    } catch (const CommandError& e) {
        const QString reason = missingFolderReason(folder + QStringLiteral("x"));
        if (reason.isEmpty())
            throw;
        throw CommandError(QStringLiteral("FILE NOT WRITTEN: %1: %2").arg(shown, reason));
    }
}

QByteArray platformText(const QString& text) {
#ifdef Q_OS_WIN
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return crlf.toUtf8();
#else
    return text.toUtf8();
#endif
}

}  // namespace

QString Generator::getPathString(const QStringList& path_list) {
    requireFolderNames(path_list);
    return walkFolders(path_list);
}

QString Generator::workspacePath(const QStringList& path_list) {
    requireFolderNames(path_list);
    QString path = workspaceParent() + QLatin1Char('/') + Database::FOLDER_MAIN;
    for (const QString& name : path_list) {
        if (!name.isEmpty())
            path += QLatin1Char('/') + name;
    }
    return QDir::fromNativeSeparators(path) + QLatin1Char('/');
}

QString Generator::workspaceRoot() {
    return QDir::toNativeSeparators(workspaceParent() + QLatin1Char('/') + Database::FOLDER_MAIN);
}

void Generator::generateFile(const QStringList& path_list, const QString& file_name,
                             const QString& file_type, const QString& file_text,
                             FileAccess access) {
    generateFile(path_list, file_name, file_type, platformText(file_text), access);
}

void Generator::generateFile(const QStringList& path_list, const QString& file_name,
                             const QString& file_type, const QByteArray& file_bytes,
                             FileAccess access) {
    requireFolderNames(path_list);
    const QString fullName = file_name + file_type;
    if (file_name.isEmpty() || !isSingleComponent(file_name) || !isSingleComponent(fullName)) {
        throw CommandError(QStringLiteral("INVALID FILE NAME: %1").arg(fullName));
    }
    if (DEFERRED_WRITES) {
        List folders;
        for (const QString& name : path_list)
            folders.push_back(Value(name));
        DEFERRED_WRITES->push_back(
            Value::makeList({Value::makeList(std::move(folders)), Value(file_name),
                             Value(file_type), Value(QString::fromLatin1(file_bytes.toBase64())),
                             Value(access == FileAccess::OwnerOnly)}));
        return;
    }
    const QString folder = walkFolders(path_list);
    const QString archive = folder + QStringLiteral("ARCHIVE");
    const QString shown = folder + fullName;
    if (const QString refusal = workspace_write::folderRefusal(archive); !refusal.isEmpty())
        throw CommandError(QStringLiteral("FILE NOT WRITTEN: ") + refusal);
    QDir().mkdir(archive);
    // Refused before the archive copy is made, so a refused file leaves no
    // copy behind either.
    if (const QString refusal = workspace_write::refusalOf(folder, fullName); !refusal.isEmpty())
        throw CommandError(QStringLiteral("FILE NOT WRITTEN: %1: %2").arg(shown, refusal));
    // The archive copy goes first: a text that cannot be written at all then
    // leaves the existing file untouched.
    writeExplained(archive + QStringLiteral("/"), shown, [&] {
        workspace_write::addNew(archive, file_name + dateStamp(), file_type, file_bytes, access,
                                shown);
    });
    writeExplained(folder, shown,
                   [&] { workspace_write::replace(folder, fullName, file_bytes, access, shown); });
    LAST_PATH += QStringLiteral(" > ") + fullName;
    FrameLogs::DisplayLog(LAST_PATH);
}

void Generator::replayWrites(const List& writes) {
    for (const Value& write : writes) {
        const List& f = write.list();
        if (f.size() != 5)
            continue;
        QStringList folders;
        for (const Value& name : f[0].list())
            folders.push_back(name.text());
        generateFile(folders, f[1].text(), f[2].text(),
                     QByteArray::fromBase64(f[3].text().toLatin1()),
                     f[4].isBool() && f[4].toBool() ? FileAccess::OwnerOnly : FileAccess::Shared);
    }
}

std::pair<bool, QString> Generator::getTextFromFile(const QString& file_path_name) {
    // A FIFO or a folder where a library should be is no library.
    const PlainFile file = readPlainFile(file_path_name);
    if (file.status != PlainFile::Status::Read)
        return {false, QStringLiteral("#FILE NOT FOUND: ") + file_path_name};
    QString text = QString::fromUtf8(file.bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {true, text};
}

QString Generator::dateStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_HHmm"));
}

}  // namespace core
