#pragma once

// Numbered tasks spread over worker processes, each with its own
// interpreter: the tasks are handed out in the order the job gives (the
// largest first), the answers are put in place in the tasks' own order, so
// what a run in one process leaves comes out the same. A task that failed
// stops the run after it; a worker that ended holding a task stops it at
// that task. The pool knows processes, pipes and the answers' flags
// (worker_pipes.h); what a task is and what its answer changes is the job's.

#include "core/store/value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace core {

// How the workers come to be.
struct WorkerLaunch {
    // When above 0, and this process has no more threads than that, each
    // worker is a fork of this process: it has the project loaded, the
    // interpreter started and the run's opening done, and begins at once.
    // Threads other than the calling one must then be ones that hold
    // nothing the child needs (a thread that waits for signals).
    int forkWithThreads = 0;
    // Otherwise (or when forking is not possible) this program is started
    // with these options before the hidden command "worker". The program is
    // handed in by whoever starts the run (the batch program or the
    // window's program), never looked up here.
    QString program;
    QStringList options;
};

class PoolJob {
  public:
    virtual ~PoolJob() = default;
    virtual int taskCount() const = 0;
    // The line a worker is sent to do the task.
    virtual Value taskLine(int task) const = 0;
    // "GENERATING MACHINE LINE1": what a worker was doing, for messages.
    virtual QString doing(int task) const = 0;
    // The first line a started worker program is sent.
    virtual Value header() const = 0;
    // What a forked worker runs; it never returns.
    [[noreturn]] virtual void serveForked(int in, int out) const = 0;
    // An answer, put in place in the tasks' order.
    virtual void apply(const Value& answer) = 0;
    // A worker ended holding the task: what its scripts wrote for it in this
    // run may be cut short; tidies it and says what it did (empty: nothing).
    virtual QString cutShort(int task) = 0;
};

class ProcessPool {
  public:
    enum class Outcome { Done, Stopped, Cancelled, WorkerFailed };

    // `order`: the task indexes in the order they are handed out.
    ProcessPool(PoolJob& job, const WorkerLaunch& launch, int jobs, std::vector<int> order);
    ~ProcessPool();
    ProcessPool(const ProcessPool&) = delete;
    ProcessPool& operator=(const ProcessPool&) = delete;

    // Runs every task; a cancel (PythonHost::requestCancel) ends every
    // worker and returns Cancelled, the cancel standing.
    Outcome run();
    // The message of a worker that failed (ended holding a task, could not
    // begin, cancelled on its own).
    QString failure() const;

  private:
    struct State;
    State* state_;
};

}  // namespace core
