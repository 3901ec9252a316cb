#pragma once

#include <QStringList>

#include <iosfwd>

namespace app {

// Runs one corvane-batch command line (without the program name) and
// returns the process exit code: 0 success, 2 usage error.
int runBatch(const QStringList& args, std::ostream& out, std::ostream& err);

}  // namespace app
