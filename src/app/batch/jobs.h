#pragma once

// --jobs N: the machines of a generate or map run spread over worker
// processes (core/generation/machine_workers.h). The batch program's own
// workers are forks of it, made once the project is open; the hidden
// command "worker" is the program a run that cannot fork starts instead.

#include "app/batch/command_kit.h"
#include "core/generation/machine_workers.h"

namespace app::batch {

using core::JobsRequest;

// --jobs N: 1 when absent, the number of cores for 0; anything but a whole
// number from 0 up is a usage error naming the option.
int jobsOption(const CommandOptions& o);

// Runs the request on workers; the log text, store and files follow as
// DoGeneration or DoAutomapping would leave them. A worker that ended
// without finishing its machine (killed, crashed) ends the command with a
// CommandError naming the worker and the machine, after the files that
// machine wrote in this run are removed; a cancel (Ctrl+C, --timeout) ends
// every worker and returns, the cancel standing.
void runOnWorkers(const JobsRequest& request, Context& c);

// The hidden command a worker runs: reads its task and then machine names
// on standard input, answers each machine on standard output.
int workerCommand(Context& c);

}  // namespace app::batch
