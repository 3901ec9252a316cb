/*
 * Runs the commands that move data between a project and other files: save, information, engine,
 * generator and manifest. Each opens the project first, because the core::Database calls that
 * follow take no project and work on the one that is open. Imports and the deletion end in
 * finishRun, which prints the log and saves only with --save. Exports return success directly and
 * leave the project file unsaved.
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

// Opening and saving is the whole work here, so there is no --save option and the log text is not
// printed.
int saveCommand(Context& c) {
    requireArgs(c, 1, c.synopsis);
    openProject(c.args[0]);
    saveProject(c);
    return kExitOk;
}

int infoCommand(Context& c) {
    // The returned options are not needed; the call is made for its argument check and for opening
    // the project.
    projectAndArgs(c, 1, false);
    core::Database::exportProjectInfo();
    return kExitOk;
}

int engineExportCommand(Context& c) {
    projectAndArgs(c, 1, false);
    core::Database::exportEngine();
    return kExitOk;
}

int engineImportCommand(Context& c) {
    const CommandOptions o = projectAndArgs(c, 2, true);
    // The import runs while the arguments are evaluated, so its outcome is known before
    // importResult decides between an error and finishRun.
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
    // Checked before the deletion, so an unknown name ends the command with an error instead of
    // reaching finishRun.
    requireDefined(core::records::CONFIG_GENERATOR, o.positional[1], "GENERATOR");
    core::Database::deleteGeneratorNamed(o.positional[1]);
    return finishRun(c, o);
}

int manifestExportCommand(Context& c) {
    projectAndArgs(c, 1, false);
    core::Database::ManifestInterfaceExport();
    return kExitOk;
}

int manifestImportCommand(Context& c) {
    // Parses for itself because projectAndArgs knows no option but --save. The combinations of
    // options are checked before the project is opened, so a usage error costs no loading.
    const CommandOptions o =
        parseOptions(c.args, {"--format"}, {"--save", "--dry-run", "--pinned"}, c.synopsis);
    if (o.positional.size() != 2)
        usageOf(c.synopsis);
    const bool dryRun = o.flags.contains("--dry-run");
    if (dryRun && o.flags.contains("--save"))
        throw UsageError("--dry-run changes nothing, so there is nothing to --save");
    if (!dryRun && o.values.contains("--format"))
        throw UsageError("--format goes with --dry-run");
    if (!dryRun && o.flags.contains("--pinned"))
        throw UsageError("--pinned goes with --dry-run");
    // Without --dry-run this is always "text", as --format was refused above, and the value goes
    // unused.
    const QString format = diffFormat(o);
    openProject(o.positional[0]);
    if (dryRun) {
        // The change set the import would make; the store is left as it was.
        const auto preview = core::Database::previewManifestImport(o.positional[1]);
        // An empty preview ends the command before it is dereferenced below.
        if (!preview)
            throw core::CommandError(QString(), true);
        // The values that would change, apart from the cells that only pin
        // the value an atto has now.
        const core::ManifestChanges changes =
            core::manifestChanges(preview->before, preview->after, preview->mapped);
        const bool listPinned = o.flags.contains("--pinned");
        const QByteArray text = format == QLatin1String("json")
                                    ? core::manifestChangesJson(changes, listPinned)
                                    : core::manifestChangesText(changes, listPinned);
        c.out.write(text.constData(), text.size());
        c.out.flush();
        // The counts go to the error stream, so the output holds only the change set and a JSON
        // result can be parsed as it is.
        c.err << preview->valid << " Valid tags, " << preview->invalidRows.size()
              << " Invalid tags - Rows: " << str(preview->invalidRows.join(QLatin1Char(',')))
              << "\nDRY RUN: NOTHING IMPORTED\n";
        // Returns without finishRun, so a dry run neither prints the log text nor reaches the
        // save.
        return kExitOk;
    }
    if (!core::Database::ManifestInterfaceImport(o.positional[1])) {
        // The status line said why the workbook was not read.
        throw core::CommandError(QString(), true);
    }
    return finishRun(c, o);
}

}  // namespace app::batch
