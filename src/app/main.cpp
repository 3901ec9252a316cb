#include "app/worker_program.h"
#include "core/files/environment_secret.h"
#include "core/files/generator.h"
#include "core/process_state.h"
#include "core/store/database.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/pages/generation/generator_pages.h"
#include "gui/shell/first_start.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/master_frame.h"
#include "gui/shell/recovery_offer.h"
#include "gui/shell/shared_project.h"

#include <QApplication>

#include <cstring>
#include <iostream>

namespace {

constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: corvane [PROJECT_FILE]\n"
    "\n"
    "Starts the CORVANE window in the current folder's workspace (CORVANE/) and,\n"
    "when a project file is given, opens it as PROJECT > PROJECT OPEN does.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the program version\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too. The installation\n"
    "configuration is read from $CORVANE_CONFIG or the user's configuration folder.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the window library looks for a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kUsage;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "corvane "
                      << (core::Database::SOFTWARE_NAME + core::Database::VERSION).toStdString()
                      << "\n";
            return 0;
        }
    }
    // Scripts run in this process: an access code left in the environment
    // (the batch program's way to get one) must not be readable by them.
    core::takeEnvironmentSecret("CORVANE_ACCESS_CODE");
    QApplication app(argc, argv);
    // Lets the desktop match the window to corvane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));

    // What is left once Qt has taken its own options.
    QStringList files = app.arguments().mid(1);
    for (const QString& arg : files) {
        if (arg.startsWith(QLatin1Char('-'))) {
            std::cerr << "corvane: unknown option '" << arg.toStdString() << "'\n\n" << kUsage;
            return kExitUsage;
        }
    }
    if (files.size() > 1) {
        std::cerr << "corvane: one project file at a time\n\n" << kUsage;
        return kExitUsage;
    }

    gui::startScriptThread();
    core::resetProcessState();
    // A project file inside a workspace opens in that workspace, as a double
    // click in a file manager expects; elsewhere the folder the window
    // starts in holds the workspace.
    if (!files.isEmpty()) {
        if (const QString root = core::Generator::workspaceHolding(files.front()); !root.isEmpty())
            core::Generator::WORKSPACE_DIR = root;
    }
    gui::FrameGenerator::setWorkerProgram(app::batchProgram());
    gui::MasterFrame window;
    window.show();
    if (!files.isEmpty()) {
        const QString project = files.front();
        gui::runCommand([&project] { gui::FrameHeader::openProjectArgument(project); });
    }
    gui::RecoveryOffer::offerIfWaiting();
    gui::FirstStart::offerIfNeeded();
    const int status = app.exec();
    // The project's lock goes with the window, whatever ended it.
    gui::SharedProject::letGo();
    return status;
}
