#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core {

// Who may read a file the program writes: as the umask gives (and as the
// file replaced was), or only its owner (clear text of protected content:
// plain copies, debug copies of the run texts, recovery copies).
enum class FileAccess { Shared, OwnerOnly };

// What a file written into a folder others may write can and cannot be made
// to do. Each file is written whole to a new file of ours in the same folder
// (created exclusively, so nothing planted under its name is opened), then
// renamed over its name. A name that is a symbolic link, something other
// than a file, or a file of another user is refused before anything is
// written: the rename would be harmless, but a user who planted it meant
// something else by it, and the owner is told. Every failure throws
// CommandError "FILE NOT WRITTEN: <shown>: <reason>".
namespace workspace_write {

// `folder/name` becomes `bytes`.
void replace(const QString& folder, const QString& name, QByteArrayView bytes, FileAccess access,
             const QString& shown);

// A new file in `folder`: `stem + ext`, or when that name is taken (by
// anything, a link included), `stem + "_2" + ext`, "_3" and so on. Nothing
// that exists is replaced. Returns the name written.
QString addNew(const QString& folder, const QString& stem, const QString& ext, QByteArrayView bytes,
               FileAccess access, const QString& shown);

// A folder of this user's own inside `folder` (mode 0700, a fresh name),
// for a library that writes a file by its name: it writes there, and
// `place` moves the result to its name. Remove it with `removePrivateFolder`.
QString makePrivateFolder(const QString& folder, const QString& shown);
void removePrivateFolder(const QString& path);

// Moves `written` (a file of ours, in a private folder in `folder`) over
// `folder/name` with the same checks as `replace`.
void place(const QString& written, const QString& folder, const QString& name, FileAccess access,
           const QString& shown);

// Why `folder/name` may not be replaced (a link, not a file, another
// user's), or an empty text when it may (or does not exist).
QString refusalOf(const QString& folder, const QString& name);

// Why a folder on the way to a file may not be used: a symbolic link that
// belongs to neither this user nor the system. Empty when it may.
QString folderRefusal(const QString& path);

}  // namespace workspace_write

}  // namespace core
