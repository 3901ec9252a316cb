/*
 * Two commands that read project files straight from disk, without opening a project. One turns a
 * file into plain lines, the other compares two files record by record. Both load their input
 * through core::readRecordsOfFile, and the exit status carries the result. They part ways on a
 * failed read: the comparison prints the message and returns its own trouble status, while the
 * plain-line command lets the exception go on to its caller.
 */
#include "app/batch/commands.h"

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

// The plain line form of any of the three file kinds, for reading and for
// git's textconv.
int showCommand(Context& c) {
    requireArgs(c, 1, c.synopsis);
    const QByteArray text = core::plainLines(core::readRecordsOfFile(c.args[0]));
    // The byte count decides where the text ends, not a terminating zero.
    c.out.write(text.constData(), text.size());
    c.out.flush();
    return kExitOk;
}

// As diff does: 0 equal, 1 different, 2 when a file could not be compared.
int diffCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--format"}, {}, c.synopsis);
    if (o.positional.size() != 2)
        usageOf(c.synopsis);
    // Settled outside the try block, so an exception over the options reaches the caller and is
    // not reported as a file that could not be compared.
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

}  // namespace app::batch
