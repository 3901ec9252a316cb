#include "app/batch/jobs.h"

#include "app/batch.h"
#include "app/batch/watchdog.h"
#include "core/files/generator.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app::batch {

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

namespace {

using Clock = std::chrono::steady_clock;

// The batch program itself: the workers are this program again. A program
// linked with the batch commands under another name (a test) names it in
// $CORVANE_BATCH_PROGRAM; the window finds it beside itself.
QString workerProgram() {
    const QString given = qEnvironmentVariable("CORVANE_BATCH_PROGRAM");
    if (!given.isEmpty())
        return given;
    const QString self = QCoreApplication::applicationFilePath();
    if (QFileInfo(self).fileName().startsWith(QLatin1String("corvane-batch")))
        return self;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-batch");
}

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
    int toWorker = -1;    // its standard input: the request, then machines
    int fromWorker = -1;  // its answers, one line each
    QByteArray pending;
    int task = -1;  // index of the machine it works on, -1 when idle
    bool ended = false;
    int status = 0;
};

// Starts one worker: its own process group (a Ctrl+C at the terminal
// reaches the parent only, which passes exactly one on), and it dies with
// the parent, so no worker outlives the command.
void spawn(Worker& w, const QStringList& args) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw core::CommandError(QStringLiteral("JOBS: NO PIPE FOR A WORKER: ") +
                                 QString::fromLocal8Bit(std::strerror(errno)));
    std::vector<QByteArray> bytes;
    bytes.push_back(QFile::encodeName(workerProgram()));
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw core::CommandError(QStringLiteral("JOBS: NO WORKER PROCESS: ") +
                                 QString::fromLocal8Bit(std::strerror(errno)));
    }
    w.pid = pid;
    w.toWorker = in[1];
    w.fromWorker = out[0];
    ::fcntl(w.fromWorker, F_SETFL, ::fcntl(w.fromWorker, F_GETFL) | O_NONBLOCK);
}

void sendLine(Worker& w, const core::Value& value) {
    if (w.toWorker >= 0)
        writeAllBytes(w.toWorker, core::writeLiteral(value) + '\n');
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

qsizetype attoCount(const QString& machine) {
    return static_cast<qsizetype>(
        core::Database::get_root_matrix({core::records::MACHINES, machine}).size());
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
    return core::Generator::workspacePath({core::Database::FOLDER_OUTPUTS,
                                           core::Database::PROJECT_FILE_NAME,
                                           core::Database::FOLDER_OUTPUTS_MACHINE, machine});
}

class Pool {
  public:
    Pool(const JobsRequest& request, const QHash<QString, QString>& writtenAhead)
        : request_(request), writtenAhead_(writtenAhead) {}
    ~Pool() { endAll(); }

    enum class Outcome { Done, Stopped, Cancelled, WorkerFailed };
    Outcome run();
    QString failure() const { return failure_; }

  private:
    void start();
    void dispatch();
    void readFrom(Worker& w);
    void applyInOrder();
    void apply(const core::Value& result);
    void workerEnded(Worker& w);
    void cancelAll();
    void endAll();
    bool busy() const;

    const JobsRequest& request_;
    QHash<QString, QString> writtenAhead_;
    std::vector<Worker> workers_;
    std::vector<int> queue_;  // machine indexes, the largest first
    std::map<int, core::Value> results_;
    int next_ = 0;            // the next machine to put in place
    int stopAt_ = INT32_MAX;  // no machine from here on is started
    bool stopped_ = false;    // a machine's failure ended the run
    int failedAt_ = -1;       // the machine whose worker failed
    QString failure_;
    QHash<QString, std::pair<qint64, qint64>> before_;
};

void Pool::start() {
    QStringList args;
    if (!core::Generator::WORKSPACE_DIR.isEmpty())
        args << QStringLiteral("--workspace") << core::Generator::WORKSPACE_DIR;
    args << QStringLiteral("worker");
    core::Dict header;
    header.set(QStringLiteral("code"), request_.accessCode);
    header.set(QStringLiteral("kind"), request_.kind == JobsRequest::Kind::Generate
                                           ? QStringLiteral("generate")
                                           : QStringLiteral("map"));
    header.set(QStringLiteral("project"), request_.projectFile);
    auto texts = [](const QStringList& names) {
        core::List list;
        for (const QString& n : names)
            list.push_back(n);
        return core::Value::makeList(std::move(list));
    };
    header.set(QStringLiteral("generators"), texts(request_.generators));
    header.set(QStringLiteral("steps"), texts(request_.steps));
    header.set(QStringLiteral("first"), request_.machines.value(0));
    header.set(QStringLiteral("trace"), request_.keepStore);
    core::Dict ahead;
    for (auto it = writtenAhead_.cbegin(); it != writtenAhead_.cend(); ++it)
        ahead.set(it.key(), it.value());
    header.set(QStringLiteral("written_ahead"), core::Value::makeDict(std::move(ahead)));
    const core::Value headerValue = core::Value::makeDict(std::move(header));
    workers_.resize(static_cast<std::size_t>(request_.jobs));
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        workers_[i].number = static_cast<int>(i) + 1;
        spawn(workers_[i], args);
        sendLine(workers_[i], headerValue);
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
        sendLine(w, core::Value(request_.machines[w.task]));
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
        core::Value answer;
        try {
            answer = core::readLiteral(line);
        } catch (const std::exception&) {
            continue;
        }
        if (!answer.isDict())
            continue;
        if (const core::Value* error = answer.dict().find(QStringLiteral("error"))) {
            if (failure_.isEmpty()) {
                failure_ = QStringLiteral("JOBS: WORKER %1 COULD NOT START: %2")
                               .arg(w.number)
                               .arg(core::plainText(*error));
            }
            stopAt_ = std::min(stopAt_, 0);
            failedAt_ = failedAt_ < 0 ? next_ : failedAt_;
            continue;
        }
        if (w.task < 0)
            continue;
        const core::Value* cancelled = answer.dict().find(QStringLiteral("cancelled"));
        if (cancelled && cancelled->isBool() && cancelled->toBool() &&
            !core::PythonHost::cancelRequested()) {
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
        const core::Value* failed = answer.dict().find(QStringLiteral("failed"));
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

void Pool::apply(const core::Value& result) {
    const core::Dict& r = result.dict();
    auto field = [&r](const char* name) -> const core::Value& {
        static const core::Value none;
        const core::Value* v = r.find(QLatin1String(name));
        return v ? *v : none;
    };
    core::FrameLogs::LOG_TEXT += core::plainText(field("log"));
    if (field("check").isText())
        core::FrameLogs::CHECK_POINT = field("check").text();
    if (field("trace").isList())
        core::Database::replayStoreTrace(field("trace").list());
    // What the machine's scripts printed, where they print in one process.
    const QByteArray out = QByteArray::fromBase64(core::plainText(field("out")).toLatin1());
    const QByteArray err = QByteArray::fromBase64(core::plainText(field("err")).toLatin1());
    if (!out.isEmpty()) {
        std::cout.flush();
        writeAllBytes(STDOUT_FILENO, out);
    }
    if (!err.isEmpty())
        writeAllBytes(STDERR_FILENO, err);
    if (field("status").isList()) {
        for (const core::Value& text : field("status").list())
            Q_EMIT core::Notifier::instance().statusMessage(core::plainText(text));
    }
    if (field("writes").isList())
        core::Generator::replayWrites(field("writes").list());
}

void Pool::applyInOrder() {
    while (!stopped_ && next_ < static_cast<int>(request_.machines.size())) {
        if (next_ == failedAt_)
            return;
        const auto it = results_.find(next_);
        if (it == results_.end())
            return;
        const core::Value result = std::move(it->second);
        results_.erase(it);
        apply(result);
        ++next_;
        core::RunProgress::machinesDone.store(next_);
        const core::Value* failed = result.dict().find(QStringLiteral("failed"));
        const core::Value* cancelled = result.dict().find(QStringLiteral("cancelled"));
        if ((failed && failed->isBool() && failed->toBool()) ||
            (cancelled && cancelled->isBool() && cancelled->toBool())) {
            stopped_ = true;
            stopAt_ = std::min(stopAt_, next_);
        }
    }
}

void Pool::cancelAll() {
    for (Worker& w : workers_) {
        if (!w.ended)
            ::kill(w.pid, SIGINT);
        closeInput(w);
    }
    // Each worker stops its script as a cancelled run in one process does;
    // one that has not ended within most of the grace period is killed,
    // before this program's own grace period ends it.
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(cancelGraceSeconds() * 0.8));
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
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
        before_ = stampFolder(core::Generator::workspacePath(
            {core::Database::FOLDER_OUTPUTS, core::Database::PROJECT_FILE_NAME,
             core::Database::FOLDER_OUTPUTS_MACHINE}));
    }
    start();
    core::RunProgress::machinesTotal.store(count);
    core::RunProgress::machinesDone.store(0);
    for (;;) {
        if (core::PythonHost::cancelRequested()) {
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
    while (busy() && !core::PythonHost::cancelRequested()) {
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
QString runPool(const JobsRequest& request, const QHash<QString, QString>& writtenAhead,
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
    Pool pool(request, writtenAhead);
    const Pool::Outcome outcome = pool.run();
    if (outcome == Pool::Outcome::Done)
        whenDone();
    return outcome == Pool::Outcome::WorkerFailed ? pool.failure() : QString();
}

}  // namespace

std::function<void(const QString&)>* statusSink = nullptr;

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
    QString failure;
    if (request.kind == JobsRequest::Kind::Map) {
        core::FrameAutomapping::Request map;
        map.machines = request.machines;
        map.steps = request.steps;
        core::FrameMapscripts::UpdateAllScriptTableDicts();
        try {
            core::FrameAutomapping::openingRows(map);
            failure = runPool(request, {}, [&map] { core::FrameAutomapping::closingRow(map); });
        } catch (const std::exception& e) {
            core::FrameAutomapping::logFailure(e);
        }
    } else {
        using core::FrameGenerator;
        core::requireScriptNames();
        core::FrameAutomapping::LOGS_ENABLE = false;
        const FrameGenerator::Request generation{request.machines, request.generators};
        try {
            FrameGenerator::openingRows();
            const QHash<QString, QString> ahead =
                FrameGenerator::writeMissingLibraries(request.generators);
            failure = runPool(request, ahead,
                              [&generation] { FrameGenerator::closingMessages(generation); });
        } catch (const std::exception& e) {
            FrameGenerator::generationFailed(e);
        }
    }
    if (!failure.isEmpty()) {
        // The log of the machines done before the failure, then the failure.
        c.out << str(core::FrameLogs::LOG_TEXT);
        c.out.flush();
        throw core::CommandError(failure);
    }
}

}  // namespace app::batch
