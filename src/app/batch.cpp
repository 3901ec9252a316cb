/*
 * Runs one command line of the batch program from argument list to exit status, with the streams
 * passed in by the caller. runBatch resets the process state, routes the core's status messages
 * and then hands over to runCommandLine, which takes the shared options out of the arguments,
 * finds the command in one table and turns exceptions into exit statuses. The order in between
 * matters: workspace first, then access code and level check, then the watchdog, then the command
 * itself. Workspace, access level, log text and the watchdog pointer are shared by the whole
 * process, so runs cannot overlap within it.
 */
#include "app/batch.h"

#include "app/batch/commands.h"
#include "app/batch/jobs.h"
#include "core/exchange/project_diff.h"
#include "core/files/configuration.h"
#include "core/files/environment_secret.h"
#include "core/files/generator.h"
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/generation/genescripts.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/model/database_config.h"
#include "core/process_state.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/provenance.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace app {

using namespace batch;

namespace {

// Both the lookup in runCommandLine and the help text read this table, so an entry added here can
// be run and is listed at once. The flags that may follow the function are ownsStrict, set for
// check, and hidden, set for worker.
const std::vector<Command>& commands() {
    // Built on the first call and constant afterwards; runCommandLine keeps a pointer to an entry
    // while the command runs, so the entries must not move.
    static const std::vector<Command> table = {
        {"config", "config init|set-key|set-code LEVEL|set-user LEVEL NAME|show", configCommand},
        {"save", "save PROJECT_FILE", saveCommand},
        {"map", "map PROJECT_FILE [--machine M]... [--type T]... [--shard K/N] [--jobs N] [--save]",
         mapCommand},
        {"generate",
         "generate PROJECT_FILE --generator G|ALL [--machine M|ALL] [--shard K/N] [--jobs N] "
         "[--record FILE.json] [--save]",
         generateCommand},
        {"generate-project",
         "generate-project PROJECT_FILE --generator G [--record FILE.json] [--save]",
         generateProjectCommand},
        {"update-methods", "update-methods PROJECT_FILE --generator G [--save]",
         updateMethodsCommand},
        {"engine-export", "engine-export PROJECT_FILE", engineExportCommand},
        {"engine-import", "engine-import PROJECT_FILE ENGINE_FILE [--save]", engineImportCommand},
        {"generator-export", "generator-export PROJECT_FILE G", generatorExportCommand},
        {"generator-import", "generator-import PROJECT_FILE GENERATOR_FILE [--save]",
         generatorImportCommand},
        {"generator-delete", "generator-delete PROJECT_FILE G [--save]", generatorDeleteCommand},
        {"manifest-export", "manifest-export PROJECT_FILE", manifestExportCommand},
        {"manifest-import",
         "manifest-import PROJECT_FILE XLSX [--save | --dry-run [--pinned] [--format text|json]]",
         manifestImportCommand},
        {"info", "info PROJECT_FILE", infoCommand},
        // As the VIEWER DATA page, which maps on entry and shows the steps.
        {"explain", "explain PROJECT_FILE --machine M --tag T [--member D]", explainCommand},
        // Both show a file's whole content in plain text, which the window
        // writes only at levels 0 and 1 (the plain copies).
        {"show", "show FILE", showCommand},
        {"diff", "diff FILE_A FILE_B [--format text|json]", diffCommand},
        // A pipeline makes its job matrix from the plan, then checks the
        // combined tree against the records of the jobs.
        {"plan", "plan PROJECT_FILE --shards N [--format text|json]", planCommand},
        {"verify", "verify RECORD... [--workspace DIR]", verifyCommand},
        // As the CHECK page: the level that sees mapped data; --rules needs
        // the level of the ALL scripts.
        {"check", "check PROJECT_FILE [--machine M]... [--format text|json|junit] [--rules FILE]",
         checkCommand, true},
        // One process of generate or map --jobs, started by the command.
        {"worker", "worker", workerCommand, false, true},
    };
    return table;
}

// The command list comes from the table, but the option and exit status texts are written by hand
// and have to be kept in step with runCommandLine.
std::string usage() {
    std::string text =
        "Usage: corvane-batch [OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Does the work of the CORVANE window without a window. Status messages go to\n"
        "standard error, the log text to standard output.\n"
        "\n"
        "Commands:\n";
    for (const Command& cmd : commands()) {
        // A hidden command can still be run by name; it is just not listed.
        if (!cmd.hidden)
            text += std::string("  ") + cmd.synopsis + "\n";
    }
    text +=
        "\n"
        "Options:\n"
        "  --workspace DIR   the folder that holds CORVANE (default: the current folder)\n"
        "  --code-file FILE  an access code to apply first (or CORVANE_ACCESS_CODE);\n"
        "                    without one the access level is 5\n"
        "  --quiet           status messages only when the command fails\n"
        "  --strict          exit with status 3 when the command wrote an error row\n"
        "  --timeout SECONDS cancel a script that runs longer (exit status 4); Ctrl+C\n"
        "                    cancels it too (exit status 130); nothing is saved then\n"
        "  --force           save over a project file that changed since the command\n"
        "                    read it, or that another session has open\n"
        "  --jobs N          (generate, map) spread the machines over N worker\n"
        "                    processes, 0 for one per core; the log, the files and\n"
        "                    the saved project are those of a run in one process\n"
        "  --help            show this text\n"
        "  --version         show the program version\n"
        "\n"
        "Exit status: 0 done, 1 failed, 2 usage error, 3 error rows with --strict,\n"
        "4 cancelled by --timeout, 5 access level too high for the command or access\n"
        "code not recognised, 6 save refused: the project file changed since the command\n"
        "read it, or another session has the project open (--force saves anyway),\n"
        "130 cancelled by Ctrl+C. diff exits as diff does: 0 equal,\n"
        "1 different, 2 when a file could not be read; verify as diff: 0 every recorded\n"
        "file matches, 1 some differ or are missing, 2 a record could not be read. check\n"
        "exits 0 without errors, 1 with errors (--strict: also with warnings), 2 when it\n"
        "could not run.\n"
        "\n"
        "The installation configuration (file key, access codes, user names) is read\n"
        "from $CORVANE_CONFIG or the user's configuration folder.\n";
    return text;
}

// `command` receives the name of the command that ran, once it is known.
int runCommandLine(const QStringList& argv, std::istream& in, std::ostream& out, std::ostream& err,
                   QString& commandName) {
    // Arguments that are not shared options collect here in their order. Since the loop looks at
    // the whole line, a shared option may stand before or after the command name.
    QStringList rest;
    QString workspace;
    QString codeFile;
    bool strict = false;
    bool force = false;
    double timeout = 0;
    try {
        for (qsizetype i = 0; i < argv.size(); ++i) {
            const QString& a = argv[i];
            // Steps i onto the value, so the loop does not read it again as an option: with
            // "--timeout 30 map", i goes from 0 to 1 here and the loop goes on at 2. An option
            // that ends the line has no value and is a usage error.
            auto value = [&]() -> QString {
                if (i + 1 >= argv.size())
                    throw UsageError(str(a) + " needs a value");
                return argv[++i];
            };
            if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
                // Answers as soon as it is reached, before a command is looked up or any process
                // state is set. The text goes to the output here, but to the error stream after a
                // usage error.
                out << usage();
                return kExitOk;
            }
            if (a == QLatin1String("--version")) {
                out << "corvane-batch "
                    << str(core::Database::SOFTWARE_NAME + core::Database::VERSION) << "\n";
                return kExitOk;
            }
            if (a == QLatin1String("--workspace")) {
                workspace = value();
            } else if (a == QLatin1String("--code-file")) {
                codeFile = value();
            } else if (a == QLatin1String("--quiet")) {
                // Taken by runBatch.
            } else if (a == QLatin1String("--strict")) {
                strict = true;
            } else if (a == QLatin1String("--force")) {
                force = true;
            } else if (a == QLatin1String("--timeout")) {
                bool ok = false;
                // A value that is not a number leaves ok false. Zero is refused too, so a timeout
                // of 0 further down means that the option was not given.
                timeout = value().toDouble(&ok);
                if (!ok || timeout <= 0)
                    throw UsageError("--timeout needs a number of seconds above 0");
            } else {
                // Options unknown here, such as --jobs, are passed on for the command to read. One
                // that comes before the command name is therefore taken as the name and reported
                // as an unknown command.
                rest.push_back(a);
            }
        }
        if (rest.isEmpty())
            throw UsageError("no command given");
        // Taking the name out leaves just the command's own arguments: "--strict map P --jobs 4"
        // gives the name map and the rest P, --jobs, 4.
        const QString name = rest.takeFirst();
        const Command* command = nullptr;
        for (const Command& cmd : commands()) {
            if (name == QLatin1String(cmd.name))
                command = &cmd;
        }
        if (!command)
            throw UsageError("unknown command '" + str(name) + "'");
        // Set only after the lookup succeeded. After an earlier error it stays empty, so runBatch
        // treats the status as that of no particular command.
        commandName = name;

        // mkpath also succeeds when the folder is already there, so this fails only if it cannot
        // be made.
        if (!workspace.isEmpty() && !QDir().mkpath(workspace)) {
            throw core::CommandError(QStringLiteral("WORKSPACE NOT AVAILABLE: ") + workspace);
        }
        // Assigned even when empty, which stands for the current folder, and before the command
        // runs.
        core::Generator::WORKSPACE_DIR = workspace;
        QString appliedCode;
        // config runs without an access code or a level check. Comparing with a std::string
        // compares the text, not the addresses.
        if (command->name != std::string("config")) {
            // User scripts run in this process: they must not find the code,
            // neither in the environment nor in the one the process began with.
            QString code = core::takeEnvironmentSecret("CORVANE_ACCESS_CODE");
            // A code file replaces the code from the environment, even when its first line is
            // blank: then no code is applied at all. Only that line is read, and trimming drops
            // its line end.
            if (!codeFile.isEmpty()) {
                QFile file(codeFile);
                if (!file.open(QIODevice::ReadOnly)) {
                    throw core::CommandError(QStringLiteral("CODE FILE NOT READABLE: ") + codeFile);
                }
                code = QString::fromUtf8(file.readLine()).trimmed();
            }
            // A code that matches no level has said so on the status line.
            if (!code.isEmpty() && !core::Database::changeUser(code))
                return kExitAccess;
            appliedCode = code;
            // Comes after changeUser, as the level to check is the one the code has just set.
            if (command->level() != kNoLevel)
                core::Database::requireLevel(command->level());
        }
        Context context{rest, command->synopsis, in, out, err, strict, appliedCode, force};
        // Ctrl+C, or the time running out, cancels the script that runs.
        core::PythonHost::clearCancel();
        Watchdog timer(timeout);
        // The pointer refers to a local object, so it is valid only until this block is left.
        watchdog = &timer;
        // After the watchdog: the script thread's mask, put back before each
        // run, keeps SIGINT for the watchdog.
        core::PythonHost::enableCancel(SIGUSR2);
        // Declared after the timer and so destroyed before it: the pointer is cleared while the
        // timer still exists, on a return as well as on an exception.
        struct Forget {
            ~Forget() { watchdog = nullptr; }
        } forget;
        const int run = command->run(context);
        // A cancelled run reports that status whatever the command returned, and before error rows
        // are looked for.
        if (const int cancelled = cancelledStatus(); cancelled != kExitOk)
            return cancelled;
        const int rc = run;
        // An error row in the log replaces even a failure status: a command that returned 1 ends
        // with 3. check is left out because it applies --strict itself and counts warnings too.
        if (strict && !command->ownsStrict &&
            core::FrameLogs::LOG_TEXT.contains(QLatin1String("<---ERROR--->")))
            return kExitErrorRows;
        return rc;
    } catch (const UsageError& e) {
        // Handlers are tried from top to bottom, so the one for std::exception has to stay last:
        // it would take every type derived from it.
        err << "corvane-batch: " << e.what() << "\n\n" << usage();
        return kExitUsage;
    } catch (const core::AccessError& e) {
        err << str(e.message()) << "\n";
        return kExitAccess;
    } catch (const core::SaveRefused& e) {
        err << terminalText(e.message()) << "\nNOT SAVED: --force saves over it\n";
        return kExitSaveRefused;
    } catch (const core::CommandError& e) {
        // An empty message prints nothing, not even a blank line, but the status is still a
        // failure.
        if (!e.message().isEmpty())
            err << terminalText(e.message()) << "\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        err << "corvane-batch: " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace

int runBatch(const QStringList& argv, std::istream& in, std::ostream& out, std::ostream& err) {
    // Has to come before anything else here, since the steps after it set process-wide state that
    // a reset would undo.
    core::resetProcessState();
    // Ties the connection below to this call: Qt drops it when this object is destroyed. The
    // notifier outlives the call, and the handler holds references to local streams.
    QObject context;
    // --quiet: the status messages of a run that goes well are not wanted
    // where the output is read by another program (git's textconv); a run
    // that fails shows them after all, as they may say why.
    const bool quiet = argv.contains(QStringLiteral("--quiet"));
    std::ostringstream held;
    QObject::connect(&core::Notifier::instance(), &core::Notifier::statusMessage, &context,
                     [&err, &held, quiet](const QString& text) {
                         // With a sink set, messages go there unchanged and reach neither stream,
                         // so --quiet has no effect on them.
                         if (core::workerStatusSink) {
                             (*core::workerStatusSink)(text);
                             core::FrameLogs::clearStatusNotes();
                             return;
                         }
                         (quiet ? static_cast<std::ostream&>(held) : err)
                             << terminalText(text) << "\n";
                         // A note (the workspace made) is told once.
                         core::FrameLogs::clearStatusNotes();
                     });
    QString command;
    const int rc = runCommandLine(argv, in, out, err, command);
    // diff's status 1 says the files differ: an answer, not a failure.
    const bool failed = rc != kExitOk && !(command == QLatin1String("diff") && rc == 1);
    // Held messages follow what runCommandLine already wrote, so the error itself stands first. A
    // diff that ends with 2 shows them, one that ends with 1 does not; for verify, 1 counts as a
    // failure.
    if (quiet && failed)
        err << held.str();
    return rc;
}

}  // namespace app
