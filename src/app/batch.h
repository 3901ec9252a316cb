#pragma once

#include <QStringList>

#include <iosfwd>

namespace app {

// Exit codes of corvane-batch.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitErrorRows = 3;
// The access level is too high for the command, or the code matched no level.
inline constexpr int kExitAccess = 5;
// A run that took longer than --timeout allows was cancelled.
inline constexpr int kExitTimeout = 4;
// diff: the files differ, or one could not be read.
inline constexpr int kExitDiffers = 1;
inline constexpr int kExitDiffTrouble = 2;
// check: errors (with --strict also warnings) were found; the check could
// not run.
inline constexpr int kExitFindings = 1;
inline constexpr int kExitCheckTrouble = 2;
// A save refused: the project file changed since the command read it, or
// another session has the project open (--force saves anyway).
inline constexpr int kExitSaveRefused = 6;
// A run cancelled by Ctrl+C (SIGINT).
inline constexpr int kExitInterrupted = 130;

// Runs one corvane-batch command line (without the program name). Status
// messages go to `err`, the log text to `out`; secrets are read from `in`.
int runBatch(const QStringList& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace app
