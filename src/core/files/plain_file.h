#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// Reading a whole file that the user names (a project, an engine or
// generator file, a copy to compare). Only regular files are read: a FIFO
// or a device would block the program for ever or never end, and a folder
// means nothing as a file.
struct PlainFile {
    enum class Status {
        Read,       // `bytes` holds the whole file
        NotOpened,  // missing, no rights, or (when asked to be writable) read-only
        NotAFile,   // a folder, FIFO, device or socket: `what` says which
    };
    Status status = Status::NotOpened;
    QByteArray bytes;
    QString what;
};

// Opens the path without waiting (a FIFO with no writer never answers),
// checks what it is on the opened handle and reads it whole. With
// `writable` the file must open for writing too, as the commands that want
// a file no other program holds locked ask.
PlainFile readPlainFile(const QString& path, bool writable = false);

// "NOT A FILE: <path> is a FIFO", the message of Status::NotAFile.
QString notAFileMessage(const QString& path, const PlainFile& file);

}  // namespace core
