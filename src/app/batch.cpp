#include "app/batch.h"

#include "core/exchange/project_diff.h"
#include "core/files/configuration.h"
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

namespace {

struct Context {
    QStringList args;  // the command's own arguments
    const char* synopsis;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Commands that work on a project file need the access level at which the
// window offers the same work; kNoLevel for those that decide it themselves
// (map) or work on the installation (config).
inline constexpr int kNoLevel = -1;

struct Command {
    const char* name;
    const char* synopsis;
    int level;
    std::function<int(Context&)> run;
};

class UsageError : public std::exception {
  public:
    explicit UsageError(std::string m) : message_(std::move(m)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

std::string str(const QString& s) {
    return s.toStdString();
}

// Status messages may quote names from files: control characters other than
// the line feed are shown escaped, never sent raw to the terminal.
std::string terminalText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f || (u >= 0x80 && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toStdString();
}

[[noreturn]] void usageOf(const char* synopsis) {
    throw UsageError(std::string("usage: corvane-batch ") + synopsis);
}

void requireArgs(const Context& c, qsizetype n, const char* synopsis) {
    if (c.args.size() != n)
        usageOf(synopsis);
}

QString readSecretLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int parseLevel(const QString& text) {
    bool ok = false;
    const int level = text.toInt(&ok);
    if (!ok || level < 0 || level >= core::Configuration::kLevels) {
        throw UsageError("an access level is a number from 0 to 5");
    }
    return level;
}

// Opens a project file as PROJECT OPEN does; anything but an accepted file
// ends the command.
void openProject(const QString& path) {
    using Outcome = core::Database::OpenOutcome;
    switch (core::Database::openProjectFile(path)) {
        case Outcome::Opened:
            return;
        case Outcome::NotOpened:
            throw core::CommandError(QStringLiteral("FILE NOT OPENED: ") + path);
        case Outcome::Error:
        case Outcome::VersionMismatch:
            // The status line already said why.
            throw core::CommandError(QString(), true);
    }
}

int configCommand(Context& c) {
    if (c.args.isEmpty())
        throw UsageError("usage: corvane-batch config init|set-key|set-code|set-user|show");
    const QString sub = c.args.front();
    const QString path = core::Configuration::path();
    if (sub == QLatin1String("init")) {
        requireArgs(c, 1, "config init");
        const bool made = core::Configuration::init();
        c.out << (made ? "created a new file key in " : "a file key is already configured in ")
              << str(path) << "\n";
        return kExitOk;
    }
    if (sub == QLatin1String("set-key")) {
        requireArgs(c, 1, "config set-key   (the 44-character key on standard input)");
        const QByteArray key = core::Configuration::keyFromText(readSecretLine(c.in).toLatin1());
        if (key.isEmpty()) {
            throw core::CommandError(
                QStringLiteral("A FILE KEY IS 44 CHARACTERS OF URL-SAFE BASE64 (32 BYTES)"));
        }
        core::Configuration::setFileKey(key);
        c.out << "file key set in " << str(path) << "\n";
        return kExitOk;
    }
    if (sub == QLatin1String("set-code")) {
        requireArgs(c, 2, "config set-code LEVEL   (the code on standard input)");
        const int level = parseLevel(c.args[1]);
        core::Configuration::setCode(level, readSecretLine(c.in));
        c.out << "access code of level " << level << " set\n";
        return kExitOk;
    }
    if (sub == QLatin1String("set-user")) {
        requireArgs(c, 3, "config set-user LEVEL NAME");
        const int level = parseLevel(c.args[1]);
        core::Configuration::setUser(level, c.args[2]);
        c.out << "user name of level " << level << " set\n";
        return kExitOk;
    }
    if (sub == QLatin1String("show")) {
        requireArgs(c, 1, "config show");
        c.out << "configuration: " << str(path) << "\n";
        c.out << "file key: " << (core::Configuration::fileKey().isEmpty() ? "not set" : "set")
              << "\n";
        for (int level = 0; level < core::Configuration::kLevels; ++level) {
            c.out << "level " << level << ": user " << str(core::Configuration::userName(level))
                  << ", code " << (core::Configuration::hasCode(level) ? "set" : "not set") << "\n";
        }
        return kExitOk;
    }
    throw UsageError("unknown config command '" + str(sub) + "'");
}

// A command's own options: repeatable "--name VALUE" and "--flag" switches,
// the rest positional.
struct CommandOptions {
    QStringList positional;
    QMap<QString, QStringList> values;
    QSet<QString> flags;
};

CommandOptions parseOptions(const QStringList& args, const QStringList& valueOptions,
                            const QStringList& flagOptions, const char* synopsis) {
    CommandOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (valueOptions.contains(a)) {
            if (i + 1 >= args.size())
                throw UsageError(str(a) + " needs a value");
            o.values[a].push_back(args[++i]);
        } else if (flagOptions.contains(a)) {
            o.flags.insert(a);
        } else if (a.startsWith(QLatin1String("--"))) {
            throw UsageError("unknown option " + str(a) + "\nusage: corvane-batch " + synopsis);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

// Cancels the running script once a time is up, unless disarmed first.
class Watchdog {
  public:
    explicit Watchdog(double seconds) {
        if (seconds <= 0)
            return;
        thread_ = std::thread([this, seconds] {
            // Ctrl+C belongs to the thread that runs the scripts.
            sigset_t interrupt;
            sigemptyset(&interrupt);
            sigaddset(&interrupt, SIGINT);
            pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
            std::unique_lock lock(mutex_);
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(seconds));
            if (!wake_.wait_until(lock, until, [this] { return disarmed_; })) {
                fired_ = true;
                core::PythonHost::requestCancel();
            }
        });
    }
    ~Watchdog() {
        disarm();
        if (thread_.joinable())
            thread_.join();
    }
    // From now on the time no longer counts (the run is over).
    void disarm() {
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        wake_.notify_all();
    }
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    bool fired_ = false;
    std::thread thread_;
};

Watchdog* watchdog = nullptr;

// The exit status of a cancelled command; 0 when it was not cancelled.
int cancelledStatus() {
    if (watchdog)
        watchdog->disarm();
    if (!core::PythonHost::cancelRequested())
        return kExitOk;
    return watchdog && watchdog->fired() ? kExitTimeout : kExitInterrupted;
}

// Prints the log text, then saves the project when asked to; a cancelled run
// says so and saves nothing.
int finishRun(Context& c, const CommandOptions& o) {
    const int cancelled = cancelledStatus();
    if (cancelled != kExitOk)
        core::PythonHost::logCancelled();
    c.out << str(core::FrameLogs::LOG_TEXT);
    c.out.flush();
    if (cancelled != kExitOk)
        return cancelled;
    if (o.flags.contains("--save"))
        core::Database::exportDatbase();
    return kExitOk;
}

int mapCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--machine", "--type"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1)
        usageOf(c.synopsis);
    core::FrameAutomapping::requireLevelFor(
        o.values.value("--type", core::FrameAutomapping::LIST_OF_MAPPING_AVAILABLES));
    openProject(o.positional[0]);
    const QStringList machines =
        core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
    for (const QString& m : o.values.value("--machine")) {
        if (!machines.contains(m))
            throw core::CommandError(QStringLiteral("NO MACHINE NAMED ") + m);
    }
    core::FrameAutomapping::Request request;
    request.machines = o.values.contains("--machine") ? o.values["--machine"] : machines;
    if (o.values.contains("--type"))
        request.steps = o.values["--type"];
    core::FrameLogs::ClearLog();
    core::FrameAutomapping::DoAutomapping(request);
    return finishRun(c, o);
}

// Where the values of one atto came from: the machine is mapped as the
// VIEWER DATA page maps it, then each value is printed with the steps that
// wrote it.
int explainCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--machine", "--tag", "--member"}, {}, c.synopsis);
    if (o.positional.size() != 1 || o.values.value("--machine").size() != 1 ||
        o.values.value("--tag").size() != 1 || o.values.value("--member").size() > 1) {
        usageOf(c.synopsis);
    }
    openProject(o.positional[0]);
    const QString machine = o.values["--machine"].front();
    const QString tag = o.values["--tag"].front();
    if (!core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM).contains(machine))
        throw core::CommandError(QStringLiteral("NO MACHINE NAMED ") + machine);
    core::FrameLogs::ClearLog();
    core::FrameLogs::ERROR_FOUND = false;
    try {
        core::FrameMapscripts::UpdateAllScriptTableDicts();
        core::FrameAutomapping::MappingData(machine);
        core::FrameAutomapping::MappingEdits(machine);
    } catch (const std::exception& e) {
        core::FrameAutomapping::logFailure(e);
    }
    if (core::FrameLogs::ERROR_FOUND) {
        c.out << str(core::FrameLogs::LOG_TEXT);
        throw core::CommandError(QStringLiteral("THE MAPPING OF %1 FAILED").arg(machine));
    }
    const core::Value* data = nullptr;
    const core::List rows = core::Database::get_root_matrix({core::records::VIEWER_DATA, machine});
    for (const core::Value& row : rows) {
        if (row.list().size() > 4 && core::plainText(row.at(3)) == tag && row.at(4).isDict()) {
            data = &row.at(4);
            break;
        }
    }
    if (!data)
        throw core::CommandError(QStringLiteral("NO ATTO %1 IN MACHINE %2").arg(tag, machine));
    QStringList members = o.values.value("--member");
    if (members.isEmpty())
        members = data->dict().keys();
    for (const QString& member : members) {
        const core::Value* value = data->dict().find(member);
        if (!value)
            throw core::CommandError(QStringLiteral("NO DATA MEMBER NAMED ") + member);
        c.out << str(core::Provenance::describe(machine, tag, member, core::plainText(*value)))
              << '\n';
    }
    return kExitOk;
}

QString requireGenerator(const CommandOptions& o, const char* synopsis) {
    const QStringList given = o.values.value("--generator");
    if (given.size() != 1)
        usageOf(synopsis);
    return given.front();
}

void requireDefined(const QString& list, const QString& name, const char* what) {
    if (!core::FrameDatabaseConfig::definitionNames(list).contains(name)) {
        throw core::CommandError(QStringLiteral("NO %1 NAMED %2").arg(QLatin1String(what), name));
    }
}

int generateCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--generator", "--machine"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1 || o.values.value("--machine").size() > 1)
        usageOf(c.synopsis);
    const QString generator = requireGenerator(o, c.synopsis);
    openProject(o.positional[0]);
    using core::FrameGenerator;
    FrameGenerator::Request request;
    if (generator == FrameGenerator::ALL) {
        // As the machine generation menu offers them: every MACHINE generator.
        request.generators = core::FrameGeneratorProjectConfig::generatorsOfType(
            core::FrameGeneratorProjectConfig::MACHINE);
    } else {
        requireDefined(core::records::CONFIG_GENERATOR, generator, "GENERATOR");
        request.generators = {generator};
    }
    const QString machine = o.values.value("--machine").value(0, FrameGenerator::ALL);
    if (machine == FrameGenerator::ALL) {
        request.machines = core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
    } else {
        requireDefined(core::records::CONFIG_SYSTEM, machine, "MACHINE");
        request.machines = {machine};
    }
    core::FrameLogs::ClearLog();
    FrameGenerator::DoGeneration(request);
    return finishRun(c, o);
}

int generateProjectCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--generator"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1)
        usageOf(c.synopsis);
    const QString generator = requireGenerator(o, c.synopsis);
    openProject(o.positional[0]);
    requireDefined(core::records::CONFIG_GENERATOR, generator, "GENERATOR");
    core::FrameGenerator::runProjectGeneration(generator);
    return finishRun(c, o);
}

int updateMethodsCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--generator"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1)
        usageOf(c.synopsis);
    const QString generator = requireGenerator(o, c.synopsis);
    openProject(o.positional[0]);
    requireDefined(core::records::CONFIG_GENERATOR, generator, "GENERATOR");
    core::FrameGeneratorScripts::UpdateAllMethods(generator);
    core::FrameLogs::DisplayLog(QStringLiteral("Methods Updated"));
    return finishRun(c, o);
}

CommandOptions projectAndArgs(const Context& c, qsizetype positional, bool save) {
    const CommandOptions o =
        parseOptions(c.args, {}, save ? QStringList{"--save"} : QStringList{}, c.synopsis);
    if (o.positional.size() != positional)
        usageOf(c.synopsis);
    openProject(o.positional[0]);
    return o;
}

// An import that did not take the file ends the command as failed.
int importResult(Context& c, const CommandOptions& o, core::Database::ImportOutcome outcome,
                 const QString& path) {
    using Outcome = core::Database::ImportOutcome;
    if (outcome == Outcome::NotOpened)
        throw core::CommandError(QStringLiteral("FILE NOT OPENED: ") + path);
    if (outcome != Outcome::Imported)
        throw core::CommandError(QString(), true);
    return finishRun(c, o);
}

int engineExportCommand(Context& c) {
    projectAndArgs(c, 1, false);
    core::Database::exportEngine();
    return kExitOk;
}

int engineImportCommand(Context& c) {
    const CommandOptions o = projectAndArgs(c, 2, true);
    return importResult(c, o, core::Database::importEngine(o.positional[1]), o.positional[1]);
}

int generatorExportCommand(Context& c) {
    const CommandOptions o = projectAndArgs(c, 2, false);
    requireDefined(core::records::CONFIG_GENERATOR, o.positional[1], "GENERATOR");
    core::Database::exportGenerator(o.positional[1]);
    return kExitOk;
}

int generatorImportCommand(Context& c) {
    const CommandOptions o = projectAndArgs(c, 2, true);
    return importResult(c, o, core::Database::importGenerator(o.positional[1]), o.positional[1]);
}

int generatorDeleteCommand(Context& c) {
    const CommandOptions o = projectAndArgs(c, 2, true);
    requireDefined(core::records::CONFIG_GENERATOR, o.positional[1], "GENERATOR");
    core::Database::deleteGeneratorNamed(o.positional[1]);
    return finishRun(c, o);
}

int manifestExportCommand(Context& c) {
    projectAndArgs(c, 1, false);
    core::Database::ManifestInterfaceExport();
    return kExitOk;
}

void printDiff(Context& c, const core::ProjectDiff& diff, const QString& format) {
    const QByteArray text =
        format == QLatin1String("json") ? core::diffJson(diff) : core::diffText(diff);
    c.out.write(text.constData(), text.size());
    c.out.flush();
}

QString diffFormat(const CommandOptions& o) {
    const QStringList given = o.values.value("--format");
    if (given.size() > 1)
        throw UsageError("--format is given once");
    const QString format = given.value(0, QStringLiteral("text"));
    if (format != QLatin1String("text") && format != QLatin1String("json"))
        throw UsageError("--format is text or json");
    return format;
}

int manifestImportCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--format"}, {"--save", "--dry-run"}, c.synopsis);
    if (o.positional.size() != 2)
        usageOf(c.synopsis);
    const bool dryRun = o.flags.contains("--dry-run");
    if (dryRun && o.flags.contains("--save"))
        throw UsageError("--dry-run changes nothing, so there is nothing to --save");
    if (!dryRun && o.values.contains("--format"))
        throw UsageError("--format goes with --dry-run");
    const QString format = diffFormat(o);
    openProject(o.positional[0]);
    if (dryRun) {
        // The change set the import would make; the store is left as it was.
        const auto preview = core::Database::previewManifestImport(o.positional[1]);
        if (!preview)
            throw core::CommandError(QString(), true);
        printDiff(c, core::diffRecords(preview->before, preview->after), format);
        c.err << preview->valid << " Valid tags, " << preview->invalidRows.size()
              << " Invalid tags - Rows: " << str(preview->invalidRows.join(QLatin1Char(',')))
              << "\nDRY RUN: NOTHING IMPORTED\n";
        return kExitOk;
    }
    if (!core::Database::ManifestInterfaceImport(o.positional[1])) {
        // The status line said why the workbook was not read.
        throw core::CommandError(QString(), true);
    }
    return finishRun(c, o);
}

// The plain line form of any of the three file kinds, for reading and for
// git's textconv.
int showCommand(Context& c) {
    requireArgs(c, 1, c.synopsis);
    const QByteArray text = core::plainLines(core::readRecordsOfFile(c.args[0]));
    c.out.write(text.constData(), text.size());
    c.out.flush();
    return kExitOk;
}

// As diff does: 0 equal, 1 different, 2 when a file could not be compared.
int diffCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--format"}, {}, c.synopsis);
    if (o.positional.size() != 2)
        usageOf(c.synopsis);
    const QString format = diffFormat(o);
    core::ProjectDiff diff;
    try {
        const core::List before = core::readRecordsOfFile(o.positional[0]);
        const core::List after = core::readRecordsOfFile(o.positional[1]);
        diff = core::diffRecords(before, after);
    } catch (const std::exception& e) {
        c.err << terminalText(QString::fromUtf8(e.what())) << "\n";
        return kExitDiffTrouble;
    }
    printDiff(c, diff, format);
    return diff.equal() ? kExitOk : kExitDiffers;
}

int infoCommand(Context& c) {
    projectAndArgs(c, 1, false);
    core::Database::exportProjectInfo();
    return kExitOk;
}

int saveCommand(Context& c) {
    requireArgs(c, 1, c.synopsis);
    openProject(c.args[0]);
    core::Database::exportDatbase();
    return kExitOk;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"config", "config init|set-key|set-code LEVEL|set-user LEVEL NAME|show", kNoLevel,
         configCommand},
        {"save", "save PROJECT_FILE", 5, saveCommand},
        {"map", "map PROJECT_FILE [--machine M]... [--type T]... [--save]", kNoLevel, mapCommand},
        {"generate", "generate PROJECT_FILE --generator G|ALL [--machine M|ALL] [--save]", 5,
         generateCommand},
        {"generate-project", "generate-project PROJECT_FILE --generator G [--save]", 5,
         generateProjectCommand},
        {"update-methods", "update-methods PROJECT_FILE --generator G [--save]", 2,
         updateMethodsCommand},
        {"engine-export", "engine-export PROJECT_FILE", 2, engineExportCommand},
        {"engine-import", "engine-import PROJECT_FILE ENGINE_FILE [--save]", 2,
         engineImportCommand},
        {"generator-export", "generator-export PROJECT_FILE G", 1, generatorExportCommand},
        {"generator-import", "generator-import PROJECT_FILE GENERATOR_FILE [--save]", 2,
         generatorImportCommand},
        {"generator-delete", "generator-delete PROJECT_FILE G [--save]", 2, generatorDeleteCommand},
        {"manifest-export", "manifest-export PROJECT_FILE", 4, manifestExportCommand},
        {"manifest-import",
         "manifest-import PROJECT_FILE XLSX [--save | --dry-run [--format text|json]]", 4,
         manifestImportCommand},
        {"info", "info PROJECT_FILE", 5, infoCommand},
        // As the VIEWER DATA page, which maps on entry and shows the steps.
        {"explain", "explain PROJECT_FILE --machine M --tag T [--member D]", 4, explainCommand},
        // Both show a file's whole content in plain text, which the window
        // writes only at levels 0 and 1 (the plain copies).
        {"show", "show FILE", 1, showCommand},
        {"diff", "diff FILE_A FILE_B [--format text|json]", 1, diffCommand},
    };
    return table;
}

std::string usage() {
    std::string text =
        "Usage: corvane-batch [OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Does the work of the CORVANE window without a window. Status messages go to\n"
        "standard error, the log text to standard output.\n"
        "\n"
        "Commands:\n";
    for (const Command& cmd : commands())
        text += std::string("  ") + cmd.synopsis + "\n";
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
        "  --help            show this text\n"
        "  --version         show the program version\n"
        "\n"
        "Exit status: 0 done, 1 failed, 2 usage error, 3 error rows with --strict,\n"
        "4 cancelled by --timeout, 5 access level too high for the command or access\n"
        "code not recognised, 130 cancelled by Ctrl+C. diff exits as diff does: 0 equal,\n"
        "1 different, 2 when a file could not be read.\n"
        "\n"
        "The installation configuration (file key, access codes, user names) is read\n"
        "from $CORVANE_CONFIG or the user's configuration folder.\n";
    return text;
}

}  // namespace

namespace {

int runCommandLine(const QStringList& argv, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    QStringList rest;
    QString workspace;
    QString codeFile;
    bool strict = false;
    double timeout = 0;
    try {
        for (qsizetype i = 0; i < argv.size(); ++i) {
            const QString& a = argv[i];
            auto value = [&]() -> QString {
                if (i + 1 >= argv.size())
                    throw UsageError(str(a) + " needs a value");
                return argv[++i];
            };
            if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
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
            } else if (a == QLatin1String("--timeout")) {
                bool ok = false;
                timeout = value().toDouble(&ok);
                if (!ok || timeout <= 0)
                    throw UsageError("--timeout needs a number of seconds above 0");
            } else {
                rest.push_back(a);
            }
        }
        if (rest.isEmpty())
            throw UsageError("no command given");
        const QString name = rest.takeFirst();
        const Command* command = nullptr;
        for (const Command& cmd : commands()) {
            if (name == QLatin1String(cmd.name))
                command = &cmd;
        }
        if (!command)
            throw UsageError("unknown command '" + str(name) + "'");

        if (!workspace.isEmpty() && !QDir().mkpath(workspace)) {
            throw core::CommandError(QStringLiteral("WORKSPACE NOT AVAILABLE: ") + workspace);
        }
        core::Generator::WORKSPACE_DIR = workspace;
        if (command->name != std::string("config")) {
            QString code = qEnvironmentVariable("CORVANE_ACCESS_CODE");
            // User scripts run in this process: they must not find the code.
            qunsetenv("CORVANE_ACCESS_CODE");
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
            if (command->level != kNoLevel)
                core::Database::requireLevel(command->level);
        }
        Context context{rest, command->synopsis, in, out, err};
        // Ctrl+C, or the time running out, cancels the script that runs.
        core::PythonHost::clearCancel();
        core::PythonHost::enableCancel(SIGINT);
        Watchdog timer(timeout);
        watchdog = &timer;
        struct Forget {
            ~Forget() { watchdog = nullptr; }
        } forget;
        const int run = command->run(context);
        if (const int cancelled = cancelledStatus(); cancelled != kExitOk)
            return cancelled;
        const int rc = run;
        if (strict && core::FrameLogs::LOG_TEXT.contains(QLatin1String("<---ERROR--->")))
            return kExitErrorRows;
        return rc;
    } catch (const UsageError& e) {
        err << "corvane-batch: " << e.what() << "\n\n" << usage();
        return kExitUsage;
    } catch (const core::AccessError& e) {
        err << str(e.message()) << "\n";
        return kExitAccess;
    } catch (const core::CommandError& e) {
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
    core::resetProcessState();
    QObject context;
    // --quiet: the status messages of a run that goes well are not wanted
    // where the output is read by another program (git's textconv); a run
    // that fails shows them after all, as they may say why.
    const bool quiet = argv.contains(QStringLiteral("--quiet"));
    std::ostringstream held;
    QObject::connect(&core::Notifier::instance(), &core::Notifier::statusMessage, &context,
                     [&err, &held, quiet](const QString& text) {
                         (quiet ? static_cast<std::ostream&>(held) : err)
                             << terminalText(text) << "\n";
                     });
    const int rc = runCommandLine(argv, in, out, err);
    if (quiet && rc != kExitOk)
        err << held.str();
    return rc;
}

}  // namespace app
