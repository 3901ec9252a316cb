#include "app/batch.h"

#include "database/database.h"

#include <ostream>

namespace app {

namespace {

constexpr const char* kUsage =
    "Usage: corvane-batch COMMAND [ARGUMENTS]\n"
    "\n"
    "Does the work of the CORVANE window without a window.\n"
    "\n"
    "Options:\n"
    "  --help       show this text and exit\n"
    "  --version    show the program version and exit\n";

}  // namespace

int runBatch(const QStringList& args, std::ostream& out, std::ostream& err) {
    if (args.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString& command = args.front();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out << kUsage;
        return 0;
    }
    if (command == QLatin1String("--version")) {
        out << "corvane-batch "
            << (core::Database::SOFTWARE_NAME + core::Database::VERSION).toStdString() << "\n";
        return 0;
    }
    err << "corvane-batch: unknown command '" << command.toStdString() << "'\n" << kUsage;
    return 2;
}

}  // namespace app
