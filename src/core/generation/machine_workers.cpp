/*
 * Spreads a run's machines over worker processes and holds both ends of that exchange. The parent
 * turns a JobsRequest into a WorkerTask, and a started worker gets it as a dict literal, then one
 * literal per machine. The worker collects each machine's log, store trace, deferred writes and
 * printed output into one answer dict, and the parent replays that into its own state. The keys
 * are plain strings on both ends, so taskHeader must agree with readWorkerTask, and serveMachines
 * with MachinesJob::apply. A started worker reads the task, opens its store or project, prepares,
 * then serves.
 */
#include "core/generation/machine_workers.h"

#include "core/files/generator.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace core {

// Null except while serveMachines runs, when it points at a local of that call.
std::function<void(const QString&)>* workerStatusSink = nullptr;

// ---------------------------------------------------------------- worker side

namespace {

// A missing key or a value that is not a list gives an empty list, so a header without the field
// reads as naming nothing.
QStringList textsOf(const Value* list) {
    QStringList out;
    if (list && list->isList()) {
        for (const Value& v : list->list())
            out.push_back(plainText(v));
    }
    return out;
}

Value listOf(const QStringList& names) {
    List list;
    for (const QString& n : names)
        list.push_back(n);
    return Value::makeList(std::move(list));
}

// Scripts may print bytes that are not valid text, or line breaks; base64 carries them unchanged
// inside a text value, and apply decodes them.
Value base64(const QByteArray& bytes) {
    return Value(QString::fromLatin1(bytes.toBase64()));
}

}  // namespace

// Refuses only a line that does not parse or is not a dict, and leaves `task` untouched then.
// Missing keys are no error: they become empty texts and lists.
bool readWorkerTask(const QByteArray& line, WorkerTask& task) {
    Value header;
    try {
        header = readLiteral(line);
    } catch (const std::exception&) {
        return false;
    }
    if (!header.isDict())
        return false;
    const Dict& h = header.dict();
    auto text = [&h](const char* name) {
        const Value* v = h.find(QLatin1String(name));
        return v ? plainText(*v) : QString();
    };
    // Whatever is not exactly "generate", a missing kind included, is taken as a mapping run.
    task.kind = text("kind") == QLatin1String("generate") ? JobsRequest::Kind::Generate
                                                          : JobsRequest::Kind::Map;
    task.project = text("project");
    task.accessCode = text("code");
    task.generators = textsOf(h.find(QStringLiteral("generators")));
    task.steps = textsOf(h.find(QStringLiteral("steps")));
    task.first = text("first");
    const Value* traced = h.find(QStringLiteral("trace"));
    // Only an explicit boolean false switches the trace off; a missing key or another type keeps
    // it on, as the field's default does.
    task.keepTrace = !traced || !traced->isBool() || traced->toBool();
    task.store = text("store").toLatin1();
    task.projectName = text("name");
    // Emptied first, so a task that is filled twice keeps no entries of the earlier header.
    task.writtenAhead.clear();
    if (const Value* ahead = h.find(QStringLiteral("written_ahead")); ahead && ahead->isDict()) {
        for (const auto& [key, value] : ahead->dict())
            task.writtenAhead.insert(key, plainText(value));
    }
    return true;
}

namespace {

// The inverse of readWorkerTask: a field added here reaches a started worker only when it is read
// there too.
Value taskHeader(const WorkerTask& task) {
    Dict header;
    header.set(QStringLiteral("code"), task.accessCode);
    header.set(QStringLiteral("kind"), task.kind == JobsRequest::Kind::Generate
                                           ? QStringLiteral("generate")
                                           : QStringLiteral("map"));
    header.set(QStringLiteral("project"), task.project);
    header.set(QStringLiteral("generators"), listOf(task.generators));
    header.set(QStringLiteral("steps"), listOf(task.steps));
    header.set(QStringLiteral("first"), task.first);
    header.set(QStringLiteral("trace"), task.keepTrace);
    Dict ahead;
    for (auto it = task.writtenAhead.cbegin(); it != task.writtenAhead.cend(); ++it)
        ahead.set(it.key(), it.value());
    header.set(QStringLiteral("written_ahead"), Value::makeDict(std::move(ahead)));
    // Store and name travel together. Without a store both keys are left out, and the worker reads
    // them back as empty.
    if (!task.store.isEmpty()) {
        header.set(QStringLiteral("store"), QString::fromLatin1(task.store));
        header.set(QStringLiteral("name"), task.projectName);
    }
    return Value::makeDict(std::move(header));
}

}  // namespace

void openTaskStore(const WorkerTask& task) {
    Value read;
    try {
        // A read that throws leaves `read` as it was constructed, and the dict check below turns
        // that into the same error as a literal of another type.
        read = readLiteral(Generator::decodeBytes(task.store));
    } catch (const std::exception&) {
    }
    if (!read.isDict())
        throw CommandError(QStringLiteral("THE PROJECT HANDED OVER COULD NOT BE READ"));
    // Replaced only after the check, so a store that cannot be read leaves the current one in
    // place.
    Database::list_of_tags = std::move(read);
    // The name the files go under: the one the handing process uses.
    Database::PROJECT_FILE_NAME = task.projectName;
}

// An unset variable, "0", "-2" and "four" all fall through to the number of cores.
int windowJobs() {
    bool ok = false;
    const int given = qEnvironmentVariable("CORVANE_JOBS").toInt(&ok);
    if (ok && given > 0)
        return given;
    // hardware_concurrency may return 0 when the count is not known; the result is then 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void prepareWorker(const WorkerTask& task) {
    // runOnWorkers does the same script setup in the parent; a started worker shares no memory
    // with it and has to repeat it. The level check comes first, so a refused level throws before
    // anything is changed.
    if (task.kind == JobsRequest::Kind::Generate) {
        Database::requireLevel(levels::GENERATE_MACHINE_FILES);
        requireScriptNames();
        FrameAutomapping::LOGS_ENABLE = false;
    } else {
        FrameAutomapping::requireLevelFor(task.steps);
        FrameMapscripts::UpdateAllScriptTableDicts();
    }
}

// Handles one machine per turn: empty the collectors, hook them up, run, unhook, answer. A machine
// that throws is still answered, with `failed` set, and the loop goes on to the next line.
void serveMachines(const WorkerTask& task, const std::function<bool(QByteArray&)>& nextLine,
                   WorkerStreams& streams) {
    // Status messages are part of each machine's answer.
    QStringList statuses;
    std::function<void(const QString&)> sink = [&statuses](const QString& text) {
        statuses.push_back(text);
    };
    workerStatusSink = &sink;
    // Clears the global pointer however the function is left. `forget` is declared after `sink`
    // and so is destroyed before it, which means the pointer never outlives what it points to.
    struct Forget {
        ~Forget() { workerStatusSink = nullptr; }
    } forget;
    const bool generating = task.kind == JobsRequest::Kind::Generate;
    FrameAutomapping::Request map;
    map.steps = task.steps;

    QByteArray line;
    while (nextLine(line)) {
        // Looked at after the line is read, so on a cancel the machine just handed over gets no
        // answer.
        if (PythonHost::cancelRequested())
            break;
        QString machine;
        try {
            machine = plainText(readLiteral(line));
        } catch (const std::exception&) {
            // A line that cannot be read names no machine to answer for, so serving ends here.
            return;
        }
        // Status texts and log start empty for each machine; leftovers would be added a second
        // time when the parent appends this answer.
        statuses.clear();
        streams.mark();
        FrameLogs::LOG_TEXT.clear();
        List trace;
        List writes;
        // Without the trace the list stays empty, and the parent replays nothing from it.
        if (task.keepTrace)
            Database::STORE_TRACE = &trace;
        Generator::DEFERRED_WRITES = &writes;
        // Matched by name, so only the run's first machine sees these libraries. They are cleared
        // after its turn, before the next machine starts.
        if (machine == task.first)
            FrameGenerator::LIBRARIES_WRITTEN_AHEAD = task.writtenAhead;
        bool failed = false;
        // Mapping returns no result, so `done` stays true for it and `cancelled` then depends on
        // the cancel request alone.
        bool done = true;
        try {
            if (generating)
                done = FrameGenerator::generateMachine(machine, task.generators);
            else
                FrameAutomapping::mapOneMachine(machine, map);
        } catch (const std::exception& e) {
            // The failure is logged before the answer takes LOG_TEXT, so rows added there travel
            // with this machine.
            failed = true;
            if (generating)
                FrameGenerator::generationFailed(e);
            else
                FrameAutomapping::logFailure(e);
        }
        FrameGenerator::LIBRARIES_WRITTEN_AHEAD.clear();
        // Both pointers lead to lists local to this turn. They must be dropped before the lists
        // are moved into the answer and destroyed.
        Database::STORE_TRACE = nullptr;
        Generator::DEFERRED_WRITES = nullptr;
        List said;
        for (const QString& s : statuses)
            said.push_back(s);
        writeValueLine(streams.answers(),
                       Value::makeDict({
                           {QStringLiteral("machine"), machine},
                           {QStringLiteral("log"), FrameLogs::LOG_TEXT},
                           {QStringLiteral("check"), FrameLogs::CHECK_POINT},
                           {QStringLiteral("trace"), Value::makeList(std::move(trace))},
                           {QStringLiteral("writes"), Value::makeList(std::move(writes))},
                           {QStringLiteral("out"), base64(streams.out())},
                           {QStringLiteral("err"), base64(streams.err())},
                           {QStringLiteral("status"), Value::makeList(std::move(said))},
                           {QStringLiteral("failed"), failed},
                           {QStringLiteral("cancelled"), !done || PythonHost::cancelRequested()},
                       }));
    }
}

// ---------------------------------------------------------------- parent side

namespace {

// Files under a folder with what tells a rewrite apart.
QHash<QString, std::pair<qint64, qint64>> stampFolder(const QString& folder) {
    // Maps each path to its inode and its modification time in nanoseconds: 5 s and 20 ns become
    // 5000000020. A file replaced under the same name usually shows in the inode, one written in
    // place in the time. A missing folder gives an empty map, and a file that vanishes before its
    // stat is left out.
    QHash<QString, std::pair<qint64, qint64>> stamps;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            stamps.insert(
                path, {static_cast<qint64>(st.st_ino),
                       static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec});
        }
    }
    return stamps;
}

QString machineOutputFolder(const QString& machine) {
    return Generator::workspacePath({Database::FOLDER_OUTPUTS, Database::PROJECT_FILE_NAME,
                                     Database::FOLDER_OUTPUTS_MACHINE, machine});
}

// The size of the machine's root matrix, used as an estimate of its work when the queue is sorted.
qsizetype attoCount(const QString& machine) {
    return static_cast<qsizetype>(Database::get_root_matrix({records::MACHINES, machine}).size());
}

// The machines of one run as the pool's tasks.
class MachinesJob final : public PoolJob {
  public:
    MachinesJob(const JobsRequest& request, WorkerTask task)
        : request_(request), task_(std::move(task)) {
        // The stamps have to be taken before the pool starts, because cutShort measures against
        // them. A mapping run removes no files and needs none.
        if (request_.kind == JobsRequest::Kind::Generate) {
            before_ = stampFolder(
                Generator::workspacePath({Database::FOLDER_OUTPUTS, Database::PROJECT_FILE_NAME,
                                          Database::FOLDER_OUTPUTS_MACHINE}));
        }
    }

    // The largest machines first: the run ends soonest.
    std::vector<int> order() const {
        std::vector<int> queue;
        std::vector<qsizetype> attos;
        for (int i = 0; i < taskCount(); ++i) {
            queue.push_back(i);
            attos.push_back(attoCount(request_.machines[i]));
        }
        // Sorts task indexes, not the machines themselves, so an index still names the same
        // machine. Sizes 3, 9, 9 give the queue 1, 2, 0: the stable sort keeps equal machines in
        // the run's order.
        std::stable_sort(queue.begin(), queue.end(), [&attos](int a, int b) {
            return attos[static_cast<std::size_t>(a)] > attos[static_cast<std::size_t>(b)];
        });
        return queue;
    }

    int taskCount() const override { return static_cast<int>(request_.machines.size()); }
    // The bare machine name, which serveMachines reads back as a literal.
    Value taskLine(int task) const override { return Value(request_.machines[task]); }
    QString doing(int task) const override {
        return QStringLiteral("%1 MACHINE %2")
            .arg(generating() ? QStringLiteral("GENERATING") : QStringLiteral("MAPPING"),
                 request_.machines[task]);
    }
    Value header() const override { return taskHeader(task_); }
    // A forked worker has the parent's memory, so it takes the task directly, without header or
    // prepareWorker. The setup in runOnWorkers must therefore be complete before the pool runs.
    [[noreturn]] void serveForked(int in, int out) const override {
        const WorkerTask& task = task_;
        runForkedWorker(
            in, out, [&task](const std::function<bool(QByteArray&)>& next, WorkerStreams& streams) {
                serveMachines(task, next, streams);
            });
    }
    void apply(const Value& result) override;
    QString cutShort(int task) override;

  private:
    bool generating() const { return request_.kind == JobsRequest::Kind::Generate; }

    // Held by reference: the request must outlive the job.
    const JobsRequest& request_;
    WorkerTask task_;
    QHash<QString, std::pair<qint64, qint64>> before_;
};

// Adds one answer to this process's state. The log is appended to and the check point overwritten,
// so the order of the calls decides the order of the rows and which check point remains.
void MachinesJob::apply(const Value& result) {
    const Dict& r = result.dict();
    auto field = [&r](const char* name) -> const Value& {
        // Stands in for a missing key, so a field that was not sent is skipped by the type checks
        // below.
        static const Value none;
        const Value* v = r.find(QLatin1String(name));
        return v ? *v : none;
    };
    FrameLogs::LOG_TEXT += plainText(field("log"));
    if (field("check").isText())
        FrameLogs::CHECK_POINT = field("check").text();
    if (field("trace").isList())
        Database::replayStoreTrace(field("trace").list());
    // What the machine's scripts printed, where they print in one process.
    const QByteArray out = QByteArray::fromBase64(plainText(field("out")).toLatin1());
    const QByteArray err = QByteArray::fromBase64(plainText(field("err")).toLatin1());
    if (!out.isEmpty()) {
        // The bytes go straight to the descriptor, past both buffers. Without the flushes, text
        // this process printed earlier could come out after them.
        std::cout.flush();
        std::fflush(stdout);
        writeAllBytes(STDOUT_FILENO, out);
    }
    if (!err.isEmpty()) {
        std::cerr.flush();
        std::fflush(stderr);
        writeAllBytes(STDERR_FILENO, err);
    }
    if (field("status").isList()) {
        for (const Value& text : field("status").list())
            Q_EMIT Notifier::instance().statusMessage(plainText(text));
    }
    if (field("writes").isList())
        Generator::replayWrites(field("writes").list());
}

QString MachinesJob::cutShort(int task) {
    // What the machine's scripts wrote in this run may be cut short.
    if (!generating())
        return {};
    const QString machine = request_.machines[task];
    // before_ covers the folder of all machines and `after` only this one's, but both are keyed by
    // full path, so the entries compare directly.
    const auto after = stampFolder(machineOutputFolder(machine));
    int removed = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before_.constFind(it.key());
        // A file goes when it is new or its stamp has changed; one left by an earlier run and not
        // touched since stays.
        if (was == before_.constEnd() || was.value() != it.value())
            removed += QFile::remove(it.key()) ? 1 : 0;
    }
    if (removed == 0)
        return {};
    return QStringLiteral("JOBS: %1 FILE(S) OF MACHINE %2 WRITTEN IN THIS RUN REMOVED")
        .arg(removed)
        .arg(machine);
}

// Runs the pool; `whenDone` follows a run that did every machine. Returns
// the message of a worker that failed, empty when none did.
QString runPool(const JobsRequest& request, const WorkerLaunch& launch, WorkerTask task,
                const std::function<void()>& whenDone) {
    // The job is declared before the pool that uses it, so it is destroyed after it.
    MachinesJob job(request, std::move(task));
    ProcessPool pool(job, launch, request.jobs, job.order());
    const ProcessPool::Outcome outcome = pool.run();
    // A cancelled or failed run gets no closing step. A cancel also returns an empty text, so the
    // caller cannot tell it from success by the result alone.
    if (outcome == ProcessPool::Outcome::Done)
        whenDone();
    return outcome == ProcessPool::Outcome::WorkerFailed ? pool.failure() : QString();
}

}  // namespace

QString runOnWorkers(const JobsRequest& request, const WorkerLaunch& launch) {
    WorkerTask task;
    task.kind = request.kind;
    task.project = request.projectFile;
    task.accessCode = request.accessCode;
    task.generators = request.generators;
    task.steps = request.steps;
    // value(0) gives an empty name for an empty machine list, where indexing would be out of
    // range.
    task.first = request.machines.value(0);
    task.keepTrace = request.keepStore;
    task.store = request.store;
    task.projectName = Database::PROJECT_FILE_NAME;
    QString failure;
    // The run strip counts machines of this run only while it runs.
    struct EndCount {
        // A destructor, so the counts go back to zero on every way out, exceptions included.
        ~EndCount() {
            RunProgress::machinesTotal.store(0);
            RunProgress::machinesDone.store(0);
        }
    } endCount;
    if (request.kind == JobsRequest::Kind::Map) {
        FrameAutomapping::Request map;
        map.machines = request.machines;
        map.steps = request.steps;
        // Stands outside the try: an exception from here goes to the caller and is not logged as a
        // failure of the run.
        FrameMapscripts::UpdateAllScriptTableDicts();
        try {
            FrameAutomapping::openingRows(map);
            failure = runPool(request, launch, std::move(task),
                              [&map] { FrameAutomapping::closingRow(map); });
        } catch (const std::exception& e) {
            // A failure caught here goes to the log only; `failure` stays empty and so does the
            // returned text.
            FrameAutomapping::logFailure(e);
        }
    } else {
        requireScriptNames();
        FrameAutomapping::LOGS_ENABLE = false;
        const FrameGenerator::Request generation{request.machines, request.generators};
        try {
            FrameGenerator::openingRows();
            // The run's first machine would look for the libraries here; the
            // kinds those looks make come in with its store changes, in their
            // place among the kinds.
            QSet<QString> kinds;
            for (const auto& [kind, records] : Database::list_of_tags.dict())
                kinds.insert(kind);
            // Has to be filled in before the task is moved into the pool's job below.
            task.writtenAhead = FrameGenerator::writeMissingLibraries(request.generators);
            QStringList made;
            for (const auto& [kind, records] : Database::list_of_tags.dict()) {
                // Picks the kinds that are new and still empty. If A existed before and the call
                // adds an empty B and a C with one record, only B is taken out again.
                if (!kinds.contains(kind) && records.isList() && records.list().empty())
                    made.push_back(kind);
            }
            // Removed in a second pass, since removing from the dict while walking it would upset
            // the loop.
            for (const QString& kind : made)
                Database::list_of_tags.dict().remove(kind);
            failure = runPool(request, launch, std::move(task),
                              [&generation] { FrameGenerator::closingMessages(generation); });
        } catch (const std::exception& e) {
            FrameGenerator::generationFailed(e);
        }
    }
    return failure;
}

}  // namespace core
