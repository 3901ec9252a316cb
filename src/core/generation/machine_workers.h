#pragma once

// The machines of a generation or mapping run as tasks of the process pool
// (core/workers): each worker generates or maps the machines it is handed
// and answers with the machine's results (its log rows, its store changes,
// its workspace files written through the file writer, what its scripts
// printed), which are put in place in the order of the machines, so the log,
// the store and the files come out as a run in one process leaves them.
// The batch program (--jobs) and the window's GENERATE ALL both run their
// machines here.

#include "core/store/value.h"
#include "core/workers/process_pool.h"
#include "core/workers/worker_pipes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace core {

// What the workers of one run do.
struct JobsRequest {
    enum class Kind { Generate, Map };
    Kind kind = Kind::Generate;
    QString projectFile;     // the file a started worker program opens
    QStringList machines;    // in the run's order
    QStringList generators;  // generate
    QStringList steps;       // map
    int jobs = 2;
    QString accessCode;  // the code the run applied, for a started program
    // Whether the store after the run is wanted: only then do the workers
    // send back their machines' store changes.
    bool keepStore = true;
    // When set, started workers take the store from this (the store's
    // literal encoded with the user's key, as a project file holds it)
    // instead of opening `projectFile`: the window's store, saved or not,
    // reaches them without a file and never in clear text.
    QByteArray store;
};

// Runs the request on workers: the opening rows, the machines, the closing
// row, as DoGeneration or DoAutomapping leave the log text, store and
// files. A failure of the run itself is logged as those log it. A worker
// that ended without finishing its machine (killed, crashed) stops the run:
// the files that machine wrote in this run are removed and the message
// naming the worker and the machine is returned (empty when none failed).
// A cancel (PythonHost::requestCancel) ends every worker and returns, the
// cancel standing.
QString runOnWorkers(const JobsRequest& request, const WorkerLaunch& launch);

// The worker side, for a started worker program.
struct WorkerTask {
    JobsRequest::Kind kind = JobsRequest::Kind::Generate;
    QString project;
    QString accessCode;
    QStringList generators;
    QStringList steps;
    QString first;  // the run's first machine: it takes the libraries written ahead
    bool keepTrace = true;
    QHash<QString, QString> writtenAhead;
    QByteArray store;     // see JobsRequest::store
    QString projectName;  // with a store handed over: the name the run uses
};
// Reads the first line a started worker is sent; false when it is not one.
bool readWorkerTask(const QByteArray& line, WorkerTask& task);
// Makes the store a task carries this process's store, as opening its
// project would; throws when it cannot be read with this user's key.
void openTaskStore(const WorkerTask& task);
// What a started worker checks and sets up once its project is open, as
// the parent's command did; throws as the command would.
void prepareWorker(const WorkerTask& task);
// Generates or maps each machine read from `nextLine` (false at the end),
// answering each on the streams' answers; stops early on a cancel.
void serveMachines(const WorkerTask& task, const std::function<bool(QByteArray&)>& nextLine,
                   WorkerStreams& streams);

// The workers the window's GENERATE ALL uses: $CORVANE_JOBS when it is a
// whole number above 0, else one per core; 1 runs in the window's process.
int windowJobs();

// While a worker runs, status messages go here instead of where the
// program shows them; the program's status handler passes them on.
extern std::function<void(const QString&)>* workerStatusSink;

}  // namespace core
