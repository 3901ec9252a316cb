#include "core/generation/machine_workers.h"

#include "core/files/generator.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/scripting/process_fork.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core {

std::function<void(const QString&)>* workerStatusSink = nullptr;

void writeAllBytes(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the reader is gone; its end is noticed on its own pipe
        done += n;
    }
}

QString batchProgram() {
    const QString given = qEnvironmentVariable("CORVANE_BATCH_PROGRAM");
    const QString self = QCoreApplication::applicationFilePath();
    QString program;
    if (!given.isEmpty())
        program = given;
    else if (QFileInfo(self).fileName().startsWith(QLatin1String("corvane-batch")))
        program = self;
    else
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-batch");
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

// ---------------------------------------------------------------- worker side

namespace {

int captureInto(int fd, const char* name) {
    const int file = ::memfd_create(name, MFD_CLOEXEC);
    if (file >= 0) {
        ::dup2(file, fd);
        ::close(file);
    }
    return file;
}

void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

QByteArray since(int fd, long long start) {
    flushAll();
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    QByteArray bytes;
    if (start < 0 || end <= start)
        return bytes;
    bytes.resize(end - start);
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), start);
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

void answer(int fd, const Value& value) {
    writeAllBytes(fd, writeLiteral(value) + '\n');
}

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

Value base64(const QByteArray& bytes) {
    return Value(QString::fromLatin1(bytes.toBase64()));
}

}  // namespace

WorkerStreams::WorkerStreams(int answers) {
    answers_ = answers >= 0 ? answers : ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    flushAll();
    captureInto(STDOUT_FILENO, "corvane-worker-out");
    captureInto(STDERR_FILENO, "corvane-worker-err");
}

void WorkerStreams::mark() {
    flushAll();
    outStart_ = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    errStart_ = ::lseek(STDERR_FILENO, 0, SEEK_CUR);
}

QByteArray WorkerStreams::out() {
    return since(STDOUT_FILENO, outStart_);
}

QByteArray WorkerStreams::err() {
    return since(STDERR_FILENO, errStart_);
}

void answerStartFailure(const WorkerStreams& streams, const QString& why) {
    answer(streams.answers(), Value::makeDict({{QStringLiteral("error"), why}}));
}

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
    task.kind = text("kind") == QLatin1String("generate") ? JobsRequest::Kind::Generate
                                                          : JobsRequest::Kind::Map;
    task.project = text("project");
    task.accessCode = text("code");
    task.generators = textsOf(h.find(QStringLiteral("generators")));
    task.steps = textsOf(h.find(QStringLiteral("steps")));
    task.first = text("first");
    const Value* traced = h.find(QStringLiteral("trace"));
    task.keepTrace = !traced || !traced->isBool() || traced->toBool();
    task.store = text("store").toLatin1();
    task.projectName = text("name");
    task.writtenAhead.clear();
    if (const Value* ahead = h.find(QStringLiteral("written_ahead")); ahead && ahead->isDict()) {
        for (const auto& [key, value] : ahead->dict())
            task.writtenAhead.insert(key, plainText(value));
    }
    return true;
}

namespace {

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
        read = readLiteral(Generator::decodeBytes(task.store));
    } catch (const std::exception&) {
    }
    if (!read.isDict())
        throw CommandError(QStringLiteral("THE PROJECT HANDED OVER COULD NOT BE READ"));
    Database::list_of_tags = std::move(read);
    // The name the files go under: the one the handing process uses.
    Database::PROJECT_FILE_NAME = task.projectName;
}

int windowJobs() {
    bool ok = false;
    const int given = qEnvironmentVariable("CORVANE_JOBS").toInt(&ok);
    if (ok && given > 0)
        return given;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void prepareWorker(const WorkerTask& task) {
    if (task.kind == JobsRequest::Kind::Generate) {
        Database::requireLevel(5);
        requireScriptNames();
        FrameAutomapping::LOGS_ENABLE = false;
    } else {
        FrameAutomapping::requireLevelFor(task.steps);
        FrameMapscripts::UpdateAllScriptTableDicts();
    }
}

void serveMachines(const WorkerTask& task, const std::function<bool(QByteArray&)>& nextLine,
                   WorkerStreams& streams) {
    // Status messages are part of each machine's answer.
    QStringList statuses;
    std::function<void(const QString&)> sink = [&statuses](const QString& text) {
        statuses.push_back(text);
    };
    workerStatusSink = &sink;
    struct Forget {
        ~Forget() { workerStatusSink = nullptr; }
    } forget;
    const bool generating = task.kind == JobsRequest::Kind::Generate;
    FrameAutomapping::Request map;
    map.steps = task.steps;

    QByteArray line;
    while (nextLine(line)) {
        if (PythonHost::cancelRequested())
            break;
        QString machine;
        try {
            machine = plainText(readLiteral(line));
        } catch (const std::exception&) {
            return;
        }
        statuses.clear();
        streams.mark();
        FrameLogs::LOG_TEXT.clear();
        List trace;
        List writes;
        if (task.keepTrace)
            Database::STORE_TRACE = &trace;
        Generator::DEFERRED_WRITES = &writes;
        if (machine == task.first)
            FrameGenerator::LIBRARIES_WRITTEN_AHEAD = task.writtenAhead;
        bool failed = false;
        bool done = true;
        try {
            if (generating)
                done = FrameGenerator::generateMachine(machine, task.generators);
            else
                FrameAutomapping::mapOneMachine(machine, map);
        } catch (const std::exception& e) {
            failed = true;
            if (generating)
                FrameGenerator::generationFailed(e);
            else
                FrameAutomapping::logFailure(e);
        }
        FrameGenerator::LIBRARIES_WRITTEN_AHEAD.clear();
        Database::STORE_TRACE = nullptr;
        Generator::DEFERRED_WRITES = nullptr;
        List said;
        for (const QString& s : statuses)
            said.push_back(s);
        answer(streams.answers(),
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

using Clock = std::chrono::steady_clock;

QString describeEnd(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return QStringLiteral("WAS ENDED BY SIGNAL %1 (%2)")
            .arg(sig)
            .arg(QString::fromLocal8Bit(::strsignal(sig)).toUpper());
    }
    if (WIFEXITED(status))
        return QStringLiteral("ENDED WITH STATUS %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ENDED");
}

struct Worker {
    int number = 0;
    pid_t pid = -1;
    int toWorker = -1;    // its input: (the task,) then machines
    int fromWorker = -1;  // its answers, one line each
    QByteArray pending;
    int task = -1;  // index of the machine it works on, -1 when idle
    bool ended = false;
    int status = 0;
};

int threadCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// Reads lines from a pipe.
class FdLines {
  public:
    explicit FdLines(int fd) : fd_(fd) {}
    bool next(QByteArray& line) {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', scanned_);
            if (end >= 0) {
                line = buffer_.left(end);
                buffer_.remove(0, end + 1);
                scanned_ = 0;
                return true;
            }
            scanned_ = buffer_.size();
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer_.append(chunk, n);
        }
    }

  private:
    int fd_;
    QByteArray buffer_;
    qsizetype scanned_ = 0;
};

// The body of a forked worker. It never returns: the parent's state
// (its threads, its exit handlers, its interpreter's end) is not the
// child's to clean up.
[[noreturn]] void runForkedWorker(const WorkerTask& task, int in, int out) {
    int status = 1;
    try {
        // The parent cancels a worker with SIGINT; a thread of its own takes
        // it, so no handler a script sets can swallow it.
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        std::thread([interrupt] {
            int sig = 0;
            while (sigwait(&interrupt, &sig) == 0)
                PythonHost::requestCancel();
        }).detach();
        WorkerStreams streams(out);
        FdLines lines(in);
        serveMachines(
            task, [&lines](QByteArray& line) { return lines.next(line); }, streams);
        status = 0;
    } catch (...) {
    }
    ::_exit(status);
}

// Files under a folder with what tells a rewrite apart.
QHash<QString, std::pair<qint64, qint64>> stampFolder(const QString& folder) {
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

qsizetype attoCount(const QString& machine) {
    return static_cast<qsizetype>(Database::get_root_matrix({records::MACHINES, machine}).size());
}

class Pool {
  public:
    Pool(const JobsRequest& request, const WorkerLaunch& launch, WorkerTask task)
        : request_(request), launch_(launch), task_(std::move(task)) {}
    ~Pool() { endAll(); }

    enum class Outcome { Done, Stopped, Cancelled, WorkerFailed };
    Outcome run();
    QString failure() const { return failure_; }

  private:
    void start();
    void spawn(Worker& w, bool fork, const std::vector<QByteArray>& argv);
    void dispatch();
    void readFrom(Worker& w);
    void applyInOrder();
    void apply(const Value& result);
    void workerEnded(Worker& w);
    void cancelAll();
    void endAll();
    bool busy() const;

    const JobsRequest& request_;
    const WorkerLaunch& launch_;
    WorkerTask task_;
    std::vector<Worker> workers_;
    std::vector<int> queue_;  // machine indexes, the largest first
    std::map<int, Value> results_;
    int next_ = 0;            // the next machine to put in place
    int stopAt_ = INT32_MAX;  // no machine from here on is started
    bool stopped_ = false;    // a machine's failure ended the run
    int failedAt_ = -1;       // the machine whose worker failed
    QString failure_;
    QHash<QString, std::pair<qint64, qint64>> before_;
};

void sendLine(Worker& w, const Value& value) {
    if (w.toWorker >= 0)
        writeAllBytes(w.toWorker, writeLiteral(value) + '\n');
}

void closeInput(Worker& w) {
    if (w.toWorker >= 0) {
        ::close(w.toWorker);
        w.toWorker = -1;
    }
}

void reap(Worker& w, bool wait) {
    if (w.ended)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(w.pid, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == w.pid || (r < 0 && errno == ECHILD)) {
        w.ended = true;
        w.status = status;
        if (w.fromWorker >= 0) {
            ::close(w.fromWorker);
            w.fromWorker = -1;
        }
        closeInput(w);
    }
}

// Starts one worker: its own process group (a Ctrl+C at the terminal
// reaches the parent only, which passes exactly one on), and it dies with
// the parent, so no worker outlives the run.
void Pool::spawn(Worker& w, bool fork, const std::vector<QByteArray>& argvBytes) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw CommandError(QStringLiteral("JOBS: NO PIPE FOR A WORKER: ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
    std::vector<QByteArray> bytes = argvBytes;
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = fork ? forkWithInterpreter() : ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (fork) {
            // The other workers' ends stay theirs: one kept open here would
            // hide the end of their input from them.
            for (const Worker& other : workers_) {
                if (other.toWorker >= 0)
                    ::close(other.toWorker);
                if (other.fromWorker >= 0)
                    ::close(other.fromWorker);
            }
            ::close(in[1]);
            ::close(out[0]);
            runForkedWorker(task_, in[0], out[1]);
        }
        // Only calls that are safe between fork and exec.
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw CommandError(QStringLiteral("JOBS: NO WORKER PROCESS: ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
    }
    w.pid = pid;
    w.toWorker = in[1];
    w.fromWorker = out[0];
    ::fcntl(w.fromWorker, F_SETFL, ::fcntl(w.fromWorker, F_GETFL) | O_NONBLOCK);
}

void Pool::start() {
    const bool fork = launch_.forkWithThreads > 0 && threadCount() <= launch_.forkWithThreads;
    std::vector<QByteArray> argv;
    if (!fork) {
        if (launch_.program.isEmpty())
            throw CommandError(QStringLiteral("JOBS: NO WORKER PROGRAM FOUND"));
        argv.push_back(QFile::encodeName(launch_.program));
        for (const QString& a : launch_.options)
            argv.push_back(a.toUtf8());
        argv.push_back(QByteArrayLiteral("worker"));
    }
    const Value header = fork ? Value() : taskHeader(task_);
    workers_.resize(static_cast<std::size_t>(request_.jobs));
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        workers_[i].number = static_cast<int>(i) + 1;
        spawn(workers_[i], fork, argv);
        if (!fork)
            sendLine(workers_[i], header);
    }
}

bool Pool::busy() const {
    return std::any_of(workers_.begin(), workers_.end(),
                       [](const Worker& w) { return !w.ended && w.task >= 0; });
}

void Pool::dispatch() {
    for (Worker& w : workers_) {
        if (w.ended || w.task >= 0 || w.toWorker < 0)
            continue;
        // Machines after one that failed are not started: the run in one
        // process would not have reached them.
        while (!queue_.empty() && queue_.front() >= stopAt_)
            queue_.erase(queue_.begin());
        if (queue_.empty())
            return;
        w.task = queue_.front();
        queue_.erase(queue_.begin());
        sendLine(w, Value(request_.machines[w.task]));
    }
}

void Pool::readFrom(Worker& w) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(w.fromWorker, buffer, sizeof buffer);
        if (n > 0) {
            w.pending.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The worker closed its answers: it has ended.
        reap(w, true);
        break;
    }
    qsizetype end;
    while ((end = w.pending.indexOf('\n')) >= 0) {
        const QByteArray line = w.pending.left(end);
        w.pending.remove(0, end + 1);
        Value answer;
        try {
            answer = readLiteral(line);
        } catch (const std::exception&) {
            continue;
        }
        if (!answer.isDict())
            continue;
        if (const Value* error = answer.dict().find(QStringLiteral("error"))) {
            if (failure_.isEmpty()) {
                failure_ = QStringLiteral("JOBS: WORKER %1 COULD NOT START: %2")
                               .arg(w.number)
                               .arg(plainText(*error));
            }
            stopAt_ = std::min(stopAt_, 0);
            failedAt_ = failedAt_ < 0 ? next_ : failedAt_;
            continue;
        }
        if (w.task < 0)
            continue;
        const Value* cancelled = answer.dict().find(QStringLiteral("cancelled"));
        if (cancelled && cancelled->isBool() && cancelled->toBool() &&
            !PythonHost::cancelRequested()) {
            // Cancelled on its own, not by this run: the machine is not done.
            if (failedAt_ < 0 || w.task < failedAt_) {
                failedAt_ = w.task;
                failure_ = QStringLiteral(
                               "JOBS: WORKER %1 (PROCESS %2) WAS CANCELLED WHILE %3 "
                               "MACHINE %4")
                               .arg(w.number)
                               .arg(w.pid)
                               .arg(request_.kind == JobsRequest::Kind::Generate
                                        ? QStringLiteral("GENERATING")
                                        : QStringLiteral("MAPPING"),
                                    request_.machines[w.task]);
            }
            stopAt_ = std::min(stopAt_, w.task);
            w.task = -1;
            continue;
        }
        const Value* failed = answer.dict().find(QStringLiteral("failed"));
        if (failed && failed->isBool() && failed->toBool())
            stopAt_ = std::min(stopAt_, w.task + 1);
        results_[w.task] = answer;
        w.task = -1;
    }
    if (w.ended)
        workerEnded(w);
}

void Pool::workerEnded(Worker& w) {
    if (w.task < 0)
        return;
    // It ended holding a machine: the machine is not done, and what its
    // scripts wrote in this run may be cut short.
    const QString machine = request_.machines[w.task];
    const bool generating = request_.kind == JobsRequest::Kind::Generate;
    QString message =
        QStringLiteral("JOBS: WORKER %1 (PROCESS %2) %3 WHILE %4 MACHINE %5")
            .arg(w.number)
            .arg(w.pid)
            .arg(describeEnd(w.status),
                 generating ? QStringLiteral("GENERATING") : QStringLiteral("MAPPING"), machine);
    if (generating) {
        const auto after = stampFolder(machineOutputFolder(machine));
        int removed = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const auto was = before_.constFind(it.key());
            if (was == before_.constEnd() || was.value() != it.value())
                removed += QFile::remove(it.key()) ? 1 : 0;
        }
        if (removed > 0) {
            message +=
                QStringLiteral("\nJOBS: %1 FILE(S) OF MACHINE %2 WRITTEN IN THIS RUN REMOVED")
                    .arg(removed)
                    .arg(machine);
        }
    }
    if (failedAt_ < 0 || w.task < failedAt_) {
        failedAt_ = w.task;
        failure_ = message;
    }
    stopAt_ = std::min(stopAt_, w.task);
    w.task = -1;
}

void Pool::apply(const Value& result) {
    const Dict& r = result.dict();
    auto field = [&r](const char* name) -> const Value& {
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

void Pool::applyInOrder() {
    while (!stopped_ && next_ < static_cast<int>(request_.machines.size())) {
        if (next_ == failedAt_)
            return;
        const auto it = results_.find(next_);
        if (it == results_.end())
            return;
        const Value result = std::move(it->second);
        results_.erase(it);
        apply(result);
        ++next_;
        RunProgress::machinesDone.store(next_);
        const Value* failed = result.dict().find(QStringLiteral("failed"));
        const Value* cancelled = result.dict().find(QStringLiteral("cancelled"));
        if ((failed && failed->isBool() && failed->toBool()) ||
            (cancelled && cancelled->isBool() && cancelled->toBool())) {
            stopped_ = true;
            stopAt_ = std::min(stopAt_, next_);
        }
    }
}

double graceSeconds() {
    bool ok = false;
    const double grace = qEnvironmentVariable("CORVANE_CANCEL_GRACE").toDouble(&ok);
    return ok && grace > 0 ? grace : 3.0;
}

void Pool::cancelAll() {
    for (Worker& w : workers_) {
        if (!w.ended)
            ::kill(w.pid, SIGINT);
        closeInput(w);
    }
    // Each worker stops its script as a cancelled run in one process does;
    // one that has not ended within most of the grace period is killed,
    // before a grace period of the program's own ends it.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(graceSeconds() * 0.8));
    while (Clock::now() < deadline) {
        bool all = true;
        for (Worker& w : workers_) {
            reap(w, false);
            all = all && w.ended;
        }
        if (all)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Pool::endAll() {
    for (Worker& w : workers_)
        closeInput(w);
    for (Worker& w : workers_) {
        if (!w.ended && w.task >= 0)
            ::kill(w.pid, SIGKILL);
    }
    for (Worker& w : workers_) {
        if (w.pid > 0 && !w.ended) {
            // An idle worker ends on the end of its input.
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (!w.ended && Clock::now() < deadline) {
                reap(w, false);
                if (!w.ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!w.ended) {
                ::kill(w.pid, SIGKILL);
                reap(w, true);
            }
        }
    }
}

Pool::Outcome Pool::run() {
    const int count = static_cast<int>(request_.machines.size());
    for (int i = 0; i < count; ++i)
        queue_.push_back(i);
    std::vector<qsizetype> attos;
    for (const QString& m : request_.machines)
        attos.push_back(attoCount(m));
    std::stable_sort(queue_.begin(), queue_.end(), [&attos](int a, int b) {
        return attos[static_cast<std::size_t>(a)] > attos[static_cast<std::size_t>(b)];
    });
    if (request_.kind == JobsRequest::Kind::Generate) {
        before_ = stampFolder(
            Generator::workspacePath({Database::FOLDER_OUTPUTS, Database::PROJECT_FILE_NAME,
                                      Database::FOLDER_OUTPUTS_MACHINE}));
    }
    start();
    RunProgress::machinesTotal.store(count);
    RunProgress::machinesDone.store(0);
    for (;;) {
        if (PythonHost::cancelRequested()) {
            cancelAll();
            return Outcome::Cancelled;
        }
        dispatch();
        applyInOrder();
        if (stopped_)
            break;
        if (next_ >= count)
            return Outcome::Done;
        if (failedAt_ >= 0 && next_ >= failedAt_ && !busy())
            break;
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& w : workers_) {
            if (!w.ended && w.fromWorker >= 0) {
                fds.push_back({w.fromWorker, POLLIN, 0});
                owners.push_back(&w);
            }
        }
        if (fds.empty()) {
            // Every worker has ended and machines are left.
            if (failure_.isEmpty())
                failure_ = QStringLiteral("JOBS: EVERY WORKER ENDED BEFORE THE RUN WAS DONE");
            return Outcome::WorkerFailed;
        }
        const int ready = ::poll(fds.data(), fds.size(), 50);
        if (ready <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                readFrom(*owners[i]);
        }
    }
    // Wait for the machines still running: their outputs stand, but the run
    // ends where it stopped.
    while (busy() && !PythonHost::cancelRequested()) {
        for (Worker& w : workers_) {
            if (!w.ended && w.task >= 0) {
                pollfd fd{w.fromWorker, POLLIN, 0};
                if (::poll(&fd, 1, 50) > 0)
                    readFrom(w);
            }
        }
    }
    return failedAt_ >= 0 && !failure_.isEmpty() ? Outcome::WorkerFailed : Outcome::Stopped;
}

// Runs the pool; `whenDone` follows a run that did every machine. Returns
// the message of a worker that failed, empty when none did.
QString runPool(const JobsRequest& request, const WorkerLaunch& launch, WorkerTask task,
                const std::function<void()>& whenDone) {
    // A worker that is gone must not end this program on a write to it.
    struct IgnorePipe {
        struct sigaction old {};
        IgnorePipe() {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &old);
        }
        ~IgnorePipe() { ::sigaction(SIGPIPE, &old, nullptr); }
    } ignorePipe;
    Pool pool(request, launch, std::move(task));
    const Pool::Outcome outcome = pool.run();
    if (outcome == Pool::Outcome::Done)
        whenDone();
    return outcome == Pool::Outcome::WorkerFailed ? pool.failure() : QString();
}

}  // namespace

QString runOnWorkers(const JobsRequest& request, const WorkerLaunch& launch) {
    WorkerTask task;
    task.kind = request.kind;
    task.project = request.projectFile;
    task.accessCode = request.accessCode;
    task.generators = request.generators;
    task.steps = request.steps;
    task.first = request.machines.value(0);
    task.keepTrace = request.keepStore;
    task.store = request.store;
    task.projectName = Database::PROJECT_FILE_NAME;
    QString failure;
    // The run strip counts machines of this run only while it runs.
    struct EndCount {
        ~EndCount() {
            RunProgress::machinesTotal.store(0);
            RunProgress::machinesDone.store(0);
        }
    } endCount;
    if (request.kind == JobsRequest::Kind::Map) {
        FrameAutomapping::Request map;
        map.machines = request.machines;
        map.steps = request.steps;
        FrameMapscripts::UpdateAllScriptTableDicts();
        try {
            FrameAutomapping::openingRows(map);
            failure = runPool(request, launch, std::move(task),
                              [&map] { FrameAutomapping::closingRow(map); });
        } catch (const std::exception& e) {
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
            task.writtenAhead = FrameGenerator::writeMissingLibraries(request.generators);
            QStringList made;
            for (const auto& [kind, records] : Database::list_of_tags.dict()) {
                if (!kinds.contains(kind) && records.isList() && records.list().empty())
                    made.push_back(kind);
            }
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
