/*
 * Commands that map, explain, generate and update methods on a project. Options are parsed before
 * the project is opened, and machine and generator names are checked after it, since the open
 * project holds the definitions. Mapping and machine generation run in this process or spread over
 * workers, and both ways meet again in finishRun, whose status the command returns. The
 * explanation is the exception: it takes no --save and prints its own lines. The generation
 * commands can also keep a RunRecord, which has to be made before the run and is written only
 * after it succeeded.
 */
#include "app/batch/commands.h"

#include "app/batch.h"
#include "app/batch/jobs.h"
#include "app/batch/run_record.h"
#include "core/checks/explanation.h"
#include "core/checks/mapping_log.h"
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
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <algorithm>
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

int mapCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--machine", "--type", "--shard", "--jobs"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1)
        usageOf(c.synopsis);
    // Shard, job count and the --type names are dealt with before the project is opened, so a
    // mistake there shows up without waiting for the load.
    const auto shard = shardOption(o);
    const int jobs = jobsOption(o);
    core::FrameAutomapping::requireLevelFor(
        o.values.value("--type", core::FrameAutomapping::LIST_OF_MAPPING_AVAILABLES));
    openProject(o.positional[0]);
    const QStringList machines =
        core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
    // The whole list is checked before it is split, so a wrong name stops every shard's job, not
    // just the one that would have mapped it.
    for (const QString& m : o.values.value("--machine")) {
        if (!machines.contains(m))
            throw core::CommandError(QStringLiteral("NO MACHINE NAMED ") + m);
    }
    core::FrameAutomapping::Request request;
    // With --machine the split is made over the named machines alone. Jobs that share one mapping
    // must therefore all be given the same --machine list, or their shards overlap or leave gaps.
    request.machines =
        shardOf(o.values.contains("--machine") ? o.values["--machine"] : machines, shard);
    if (o.values.contains("--type"))
        request.steps = o.values["--type"];
    // Cleared after the project is open, so messages from opening it do not stay in the log of the
    // run.
    core::FrameLogs::ClearLog();
    // No more workers than machines: --jobs 8 with 3 machines starts 3. With one machine, or an
    // empty shard, the count is 1 or 0 and the work stays in this process.
    if (std::min<qsizetype>(jobs, request.machines.size()) > 1) {
        // Filled by position: the fourth slot holds the generators and the fifth the steps. A
        // mapping run leaves the generators empty, a generation run the steps.
        runOnWorkers({JobsRequest::Kind::Map,
                      o.positional[0],
                      request.machines,
                      {},
                      request.steps,
                      static_cast<int>(std::min<qsizetype>(jobs, request.machines.size())),
                      c.accessCode,
                      o.flags.contains("--save"),
                      {}},
                     c);
    } else {
        core::FrameAutomapping::DoAutomapping(request);
    }
    return finishRun(c, o);
}

// Where the values of one atto came from: the machine is mapped as the
// VIEWER DATA page maps it, then each value is printed with the steps that
// wrote it, and the error rows that touched the atto.
int explainCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--machine", "--tag", "--member"}, {}, c.synopsis);
    // Machine and tag are needed exactly once, which is what makes the front() calls below valid.
    // The member may be left out.
    if (o.positional.size() != 1 || o.values.value("--machine").size() != 1 ||
        o.values.value("--tag").size() != 1 || o.values.value("--member").size() > 1) {
        usageOf(c.synopsis);
    }
    openProject(o.positional[0]);
    const QString machine = o.values["--machine"].front();
    const QString tag = o.values["--tag"].front();
    if (!core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM).contains(machine))
        throw core::CommandError(QStringLiteral("NO MACHINE NAMED ") + machine);
    const bool finished = core::mapForExplanation(machine);
    // Asked before any line is built: after a cancel the log is printed in place of an
    // explanation, and the status of the cancel is returned.
    if (const int cancelled = cancelledStatus(); cancelled != kExitOk) {
        core::PythonHost::logCancelled();
        c.out << str(core::FrameLogs::LOG_TEXT);
        return cancelled;
    }
    const QStringList lines =
        core::explanationLines(machine, tag, o.values.value("--member"), finished);
    c.out << str(lines.join(QLatin1Char('\n'))) << '\n';
    return kExitOk;
}

int generateCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--generator", "--machine", "--shard", "--record", "--jobs"},
                     {"--save"}, c.synopsis);
    if (o.positional.size() != 1 || o.values.value("--machine").size() > 1)
        usageOf(c.synopsis);
    const QString generator = requireGenerator(o, c.synopsis);
    const auto shard = shardOption(o);
    const int jobs = jobsOption(o);
    openProject(o.positional[0]);
    // Has to come before the generation, because the constructor hashes the project and stamps the
    // files that are already there.
    const RunRecord record(o, QStringLiteral("generate"));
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
    // A missing --machine reads as ALL, so leaving it out and naming ALL take the same path.
    const QString machine = o.values.value("--machine").value(0, FrameGenerator::ALL);
    if (machine == FrameGenerator::ALL) {
        request.machines = core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
    } else {
        requireDefined(core::records::CONFIG_SYSTEM, machine, "MACHINE");
        request.machines = {machine};
    }
    request.machines = shardOf(request.machines, shard);
    core::FrameLogs::ClearLog();
    const qsizetype workers = std::min<qsizetype>(jobs, request.machines.size());
    if (workers > 1) {
        runOnWorkers({JobsRequest::Kind::Generate,
                      o.positional[0],
                      request.machines,
                      request.generators,
                      {},
                      static_cast<int>(workers),
                      c.accessCode,
                      o.flags.contains("--save"),
                      {}},
                     c);
    } else {
        FrameGenerator::DoGeneration(request);
    }
    const int rc = finishRun(c, o);
    // The record lists the machines left after the split, so each shard's job records its own
    // part. After any other status no record is written.
    if (rc == kExitOk)
        record.write(request.generators, request.machines, shardText(shard));
    return rc;
}

int generateProjectCommand(Context& c) {
    const CommandOptions o =
        parseOptions(c.args, {"--generator", "--record"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1)
        usageOf(c.synopsis);
    const QString generator = requireGenerator(o, c.synopsis);
    openProject(o.positional[0]);
    // The name is looked up as given. Unlike in generate, ALL is not expanded into a list of
    // generators here.
    requireDefined(core::records::CONFIG_GENERATOR, generator, "GENERATOR");
    const RunRecord record(o, QStringLiteral("generate-project"));
    core::FrameGenerator::runProjectGeneration(generator);
    const int rc = finishRun(c, o);
    if (rc == kExitOk) {
        // The machine names are read after the run and cover the whole project. The empty shard
        // text keeps the "shard" key out of the record.
        record.write({generator},
                     core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM),
                     QString());
    }
    return rc;
}

int updateMethodsCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--generator"}, {"--save"}, c.synopsis);
    if (o.positional.size() != 1)
        usageOf(c.synopsis);
    const QString generator = requireGenerator(o, c.synopsis);
    openProject(o.positional[0]);
    requireDefined(core::records::CONFIG_GENERATOR, generator, "GENERATOR");
    // The methods are updated in this process; this command has neither workers nor a record.
    core::FrameGeneratorScripts::UpdateAllMethods(generator);
    core::FrameLogs::DisplayLog(QStringLiteral("Methods Updated"));
    return finishRun(c, o);
}

}  // namespace app::batch
