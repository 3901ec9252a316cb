#pragma once

// --jobs N: the machines of a generate or map run spread over worker
// processes of the batch program, each with its own interpreter. The parent
// hands out the machines (the largest first), takes each machine's results
// back (its log rows, its store changes, its workspace files written
// through the file writer, what its scripts printed) and puts them in place
// in the order of the machines, so the log, the store and the files come
// out as a run in one process leaves them.

#include "app/batch/command_kit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace app::batch {

// --jobs N: 1 when absent, the number of cores for 0; anything but a whole
// number from 0 up is a usage error naming the option.
int jobsOption(const CommandOptions& o);

// What the workers of one run do.
struct JobsRequest {
    enum class Kind { Generate, Map };
    Kind kind = Kind::Generate;
    QString projectFile;     // as given on the command line
    QStringList machines;    // in the run's order
    QStringList generators;  // generate
    QStringList steps;       // map
    int jobs = 2;
    QString accessCode;  // the code the command applied, for the workers
    // Whether the store after the run is wanted (--save): only then do the
    // workers send back their machines' store changes.
    bool keepStore = true;
};

// Runs the request on workers; the log text, store and files follow as
// DoGeneration or DoAutomapping would leave them. A worker that ended
// without finishing its machine (killed, crashed) ends the command with a
// CommandError naming the worker and the machine, after the files that
// machine wrote in this run are removed; a cancel (Ctrl+C, --timeout) ends
// every worker and returns, the cancel standing.
void runOnWorkers(const JobsRequest& request, Context& c);

// The hidden command a worker runs: reads its request and then machine
// names on standard input, answers each machine on standard output.
int workerCommand(Context& c);

// Writes all of `bytes` to `fd`, going on after interrupted writes; stops
// quietly when the other end is gone (the pipes' readers notice that).
void writeAllBytes(int fd, const QByteArray& bytes);

// While a worker runs, status messages go here instead of standard error.
extern std::function<void(const QString&)>* statusSink;

}  // namespace app::batch
