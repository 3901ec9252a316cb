#pragma once

#include <QString>

namespace core {

// A folder whose files the program reads back and trusts (recovery copies):
// it must be the user's own and closed to others, or another user could
// put there what the program would then load as the user's.
struct OwnFolder {
    int fd = -1;      // the opened folder; -1 when refused
    QString problem;  // why it was refused
};

// Opens the folder, making it (mode 0700, with the folders above it) when
// missing. Refused: a symbolic link, not a folder, another user's, or
// writable by group or others. A folder the user owns is never changed.
// The caller closes `fd`.
OwnFolder openOwnFolder(const QString& folder);

// The same checks for a file in such a folder, on an open handle: a regular
// file of the user's, writable by nobody else. Empty when it passes.
QString ownFileProblem(int fd, const QString& shown);

}  // namespace core
