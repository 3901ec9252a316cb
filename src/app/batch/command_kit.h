#pragma once

// What every batch command shares: its context, its options, the usage
// errors, opening the project, the run's watchdog and the run's end.

#include "app/batch/watchdog.h"
#include "core/exchange/project_diff.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "core/store/levels.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <csignal>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

namespace app::batch {

struct Context {
    QStringList args;  // the command's own arguments
    const char* synopsis;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // --strict was given (commands that own its meaning read it here).
    bool strict = false;
    // The access code the command applied, for the worker processes of
    // --jobs, which must work at the same level.
    QString accessCode;
    // --force: a save replaces a project file that changed since it was read
    // or that another session has open.
    bool force = false;
};

// Commands that work on a project file need the access level at which the
// window offers the same work; kNoLevel for those that decide it themselves
// (map) or work on the installation (config).
inline constexpr int kNoLevel = -1;

struct Command {
    const char* name;
    const char* synopsis;
    std::function<int(Context&)> run;
    // The command decides what --strict means itself (check); otherwise
    // --strict turns error rows in the log into exit status 3.
    bool ownsStrict = false;
    // Not listed in the usage text: the worker of --jobs.
    bool hidden = false;
    // The level at which the window offers the same work: the row of the
    // table of levels that names the command (kNoLevel where none does).
    int level() const { return core::levelOfBatchCommand(name); }
};

class UsageError : public std::exception {
  public:
    explicit UsageError(std::string m) : message_(std::move(m)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// A command's own options: repeatable "--name VALUE" and "--flag" switches,
// the rest positional.
struct CommandOptions {
    QStringList positional;
    QMap<QString, QStringList> values;
    QSet<QString> flags;
};

// The watchdog of the command that runs now.
extern Watchdog* watchdog;

std::string str(const QString& s);

// Status messages may quote names from files: control characters other than
// the line feed are shown escaped, never sent raw to the terminal.
std::string terminalText(const QString& s);

[[noreturn]] void usageOf(const char* synopsis);

void requireArgs(const Context& c, qsizetype n, const char* synopsis);

QString readSecretLine(std::istream& in);

int parseLevel(const QString& text);

// Opens a project file as PROJECT OPEN does; anything but an accepted file
// ends the command.
void openProject(const QString& path);

CommandOptions parseOptions(const QStringList& args, const QStringList& valueOptions,
                            const QStringList& flagOptions, const char* synopsis);

// The exit status of a cancelled command; 0 when it was not cancelled.
int cancelledStatus();

// PROJECT SAVE, over a changed or locked project file only with --force.
void saveProject(const Context& c);

// Prints the log text, then saves the project when asked to; a cancelled run
// says so and saves nothing.
int finishRun(Context& c, const CommandOptions& o);

QString requireGenerator(const CommandOptions& o, const char* synopsis);

void requireDefined(const QString& list, const QString& name, const char* what);

CommandOptions projectAndArgs(const Context& c, qsizetype positional, bool save);

// An import that did not take the file ends the command as failed.
int importResult(Context& c, const CommandOptions& o, core::Database::ImportOutcome outcome,
                 const QString& path);

void printDiff(Context& c, const core::ProjectDiff& diff, const QString& format);

QString diffFormat(const CommandOptions& o);

}  // namespace app::batch
