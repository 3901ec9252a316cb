#include "app/batch/jobs.h"

#include "app/batch.h"
#include "app/worker_program.h"
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/store/command_error.h"

#include <algorithm>
#include <thread>

namespace app::batch {

int jobsOption(const CommandOptions& o) {
    const QStringList given = o.values.value(QStringLiteral("--jobs"));
    if (given.isEmpty())
        return 1;
    bool ok = false;
    const int jobs = given.size() == 1 ? given.front().toInt(&ok) : -1;
    if (!ok || jobs < 0)
        throw UsageError("--jobs needs a whole number of worker processes, 0 for one per core");
    if (jobs == 0)
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return jobs;
}

void runOnWorkers(const JobsRequest& request, Context& c) {
    core::WorkerLaunch launch;
    // This thread and the watchdog's, which only waits for signals: the
    // workers are forks of this program, the project open in them already.
    launch.forkWithThreads = 2;
    launch.program = app::batchProgram();
    if (!core::Generator::WORKSPACE_DIR.isEmpty())
        launch.options << QStringLiteral("--workspace") << core::Generator::WORKSPACE_DIR;
    const QString failure = core::runOnWorkers(request, launch);
    if (!failure.isEmpty()) {
        // The log of the machines done before the failure, then the failure.
        c.out << str(core::FrameLogs::LOG_TEXT);
        c.out.flush();
        throw core::CommandError(failure);
    }
}

}  // namespace app::batch
