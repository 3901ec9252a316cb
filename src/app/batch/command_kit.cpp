/*
 * Carries a batch command from its raw arguments to its exit status: options are parsed, the
 * project is opened, and at the end the log is printed and the project saved if asked. Failures
 * leave as exceptions, UsageError for a malformed command line and CommandError for work that
 * could not be done, so a caller that gets control back can go on. The usual path is parseOptions
 * or projectAndArgs, then the command's own work, then finishRun, which asks cancelledStatus
 * before it saves. The watchdog pointer and the log text are global state shared along that path.
 */
#include "app/batch/command_kit.h"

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

namespace app::batch {

// May be null: cancelledStatus tests it before each use. Nothing here deletes it.
Watchdog* watchdog = nullptr;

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
        // Three ranges are escaped: below 0x20, 0x7f, and 0x80 to 0x9f, which some terminals also
        // obey as controls. Tab passes through like the line feed. An escape character, 0x1b,
        // comes out as the four characters \x1b.
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f || (u >= 0x80 && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toStdString();
}

// Always throws, so callers need no return after it.
[[noreturn]] void usageOf(const char* synopsis) {
    throw UsageError(std::string("usage: corvane-batch ") + synopsis);
}

// The count is exact and includes a subcommand word: "config show" is checked with n = 1.
void requireArgs(const Context& c, qsizetype n, const char* synopsis) {
    if (c.args.size() != n)
        usageOf(synopsis);
}

QString readSecretLine(std::istream& in) {
    std::string line;
    // At the end of the input the line stays empty, so the caller gets an empty string rather than
    // an error.
    std::getline(in, line);
    // getline strips only the line feed; input with CRLF line ends would otherwise leave a
    // carriage return at the end of the secret.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int parseLevel(const QString& text) {
    bool ok = false;
    const int level = text.toInt(&ok);
    // toInt clears ok for text that is no number and for one that overflows int. kLevels itself is
    // already out of range.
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

// Options and positionals may be mixed in any order, and a repeated option appends its value. With
// "--machine" as a value option, "p --machine A --machine B" gives positional [p] and
// values["--machine"] = [A, B]. Limits on repetition are left to the caller.
CommandOptions parseOptions(const QStringList& args, const QStringList& valueOptions,
                            const QStringList& flagOptions, const char* synopsis) {
    CommandOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (valueOptions.contains(a)) {
            if (i + 1 >= args.size())
                throw UsageError(str(a) + " needs a value");
            // The increment consumes the value, so it is not read again as a positional. The value
            // is taken as it stands, even when it begins with "--".
            o.values[a].push_back(args[++i]);
        } else if (flagOptions.contains(a)) {
            o.flags.insert(a);
        } else if (a.startsWith(QLatin1String("--"))) {
            throw UsageError("unknown option " + str(a) + "\nusage: corvane-batch " + synopsis);
        } else {
            // An argument with a single dash also lands here, since only "--" marks an unknown
            // option.
            o.positional.push_back(a);
        }
    }
    return o;
}

// The exit status of a cancelled command; 0 when it was not cancelled.
int cancelledStatus() {
    // Asking for the status also disarms the watchdog, cancelled or not, so this call belongs
    // after the command's work.
    if (watchdog)
        watchdog->disarm();
    if (!core::PythonHost::cancelRequested())
        return kExitOk;
    // Without a watchdog, or with one that has not fired, a cancel counts as an interrupt: 130
    // instead of 4.
    return watchdog && watchdog->fired() ? kExitTimeout : kExitInterrupted;
}

// Prints the log text, then saves the project when asked to; a cancelled run
// says so and saves nothing.
int finishRun(Context& c, const CommandOptions& o) {
    const int cancelled = cancelledStatus();
    if (cancelled != kExitOk)
        core::PythonHost::logCancelled();
    c.out << str(core::FrameLogs::LOG_TEXT);
    // Flushed before the save, so the log is already out if the save throws.
    c.out.flush();
    if (cancelled != kExitOk)
        return cancelled;
    // The flag can only be present if the command listed "--save" for parseOptions, which rejects
    // it as unknown otherwise.
    if (o.flags.contains("--save"))
        saveProject(c);
    return kExitOk;
}

void saveProject(const Context& c) {
    core::Database::SaveOptions options;
    options.overChanges = c.force;
    options.overLock = c.force;
    core::Database::exportDatbase(options);
}

QString requireGenerator(const CommandOptions& o, const char* synopsis) {
    const QStringList given = o.values.value("--generator");
    // A missing option gives an empty list, so absence and repetition both end in the usage
    // message.
    if (given.size() != 1)
        usageOf(synopsis);
    return given.front();
}

void requireDefined(const QString& list, const QString& name, const char* what) {
    // Throws before the caller acts on a name that is not defined, for example "NO GENERATOR NAMED
    // G1".
    if (!core::FrameDatabaseConfig::definitionNames(list).contains(name)) {
        throw core::CommandError(QStringLiteral("NO %1 NAMED %2").arg(QLatin1String(what), name));
    }
}

CommandOptions projectAndArgs(const Context& c, qsizetype positional, bool save) {
    const CommandOptions o =
        parseOptions(c.args, {}, save ? QStringList{"--save"} : QStringList{}, c.synopsis);
    // Checked before the project is opened, which also guarantees that positional[0] exists for a
    // count of 1 or more.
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
    // Throwing here skips finishRun, so a failed import is never saved, even with --save.
    if (outcome != Outcome::Imported)
        throw core::CommandError(QString(), true);
    return finishRun(c, o);
}

void printDiff(Context& c, const core::ProjectDiff& diff, const QString& format) {
    // Anything but "json" prints as text; diffFormat is what rejects other names.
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

}  // namespace app::batch
