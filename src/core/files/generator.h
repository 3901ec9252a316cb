#pragma once

#include "core/files/workspace_write.h"
#include "core/store/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

namespace core {

class Value;

// The workspace file writer and the file encoding shared by every file the
// program exchanges.
class Generator {
  public:
    // "FILE GENERATED: " and " > " plus each folder of the last folder walk.
    static thread_local QString LAST_PATH;
    // The 32-byte file key; loaded from the installation configuration.
    static QByteArray DECODE_KEY;

    // The folder that holds CORVANE; empty means the current directory.
    static QString WORKSPACE_DIR;

    // Absolute path of CORVANE/<path_list...>/ with "/" separators and a
    // trailing "/", creating missing folders. Throws CommandError when a
    // name is not a single path component.
    static QString getPathString(const QStringList& path_list);
    // The same path without making anything: for files that are only read
    // (pictures, the start of an open dialog), so that looking creates no
    // workspace.
    static QString workspacePath(const QStringList& path_list);
    // The workspace folder CORVANE itself, in the platform's own form,
    // whether it exists or not.
    static QString workspaceRoot();
    // Text read from a file: every line end becomes "\n".
    static QByteArray universalLineEnds(QByteArray bytes);
    // The workspace a project file lies in (WORKSPACE/CORVANE/PROJECTS/
    // <project>/file), or an empty text when it lies elsewhere.
    static QString workspaceHolding(const QString& projectFile);
    // Writes the dated archive copy, then the file, each atomically, and
    // shows the written path in the status line. An archive copy never
    // replaces another: a second copy in the same minute gets "_2" after
    // the stamp, and so on. Neither write follows a link or replaces a file
    // of another user (workspace_write). Throws CommandError.
    static void generateFile(const QStringList& path_list, const QString& file_name,
                             const QString& file_type, const QString& file_text,
                             FileAccess access = FileAccess::Shared);
    static void generateFile(const QStringList& path_list, const QString& file_name,
                             const QString& file_type, const QByteArray& file_bytes,
                             FileAccess access = FileAccess::Shared);
    // While set, generateFile checks the names but writes nothing on this
    // thread: it notes [folders, name, type, base64 of the bytes, owner
    // only] here, in
    // order, for another process to write with replayWrites. Where several
    // runs write the same file, the last in their own order must win.
    static thread_local List* DEFERRED_WRITES;
    static void replayWrites(const List& writes);
    // (true, text) or (false, "#FILE NOT FOUND: " + path); line ends become "\n".
    static std::pair<bool, QString> getTextFromFile(const QString& file_path_name);

    // "_YYYYMMDD_HHMM" from the local clock.
    static QString dateStamp();

    // Fernet token (ASCII) of the text's UTF-8 form, and back. decodeString
    // throws CommandError on anything that is not a token made with the key.
    static QString encodeString(const QString& input_text);
    static QString decodeString(const QString& input_text);
    static QByteArray encodeBytes(QByteArrayView plain);
    // The token of a value's literal, written and encrypted side by side
    // (the same token as encodeBytes(writeLiteral(value)) but for its time
    // and IV).
    static QByteArray encodeValue(const Value& value);
    static QByteArray decodeBytes(QByteArrayView token);

  private:
    class TokenWriter;

  public:
    // The configured key, or CommandError telling how to create one.
    static const QByteArray& fileKey();

    static void reset();
};

}  // namespace core
