#include "core/workers/process_pool.h"

#include "core/scripting/process_fork.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/value_literal.h"
#include "core/workers/worker_pipes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core {

namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
    int number = 0;
    pid_t pid = -1;
    int toWorker = -1;    // its input: (the header,) then tasks
    int fromWorker = -1;  // its answers, one line each
    QByteArray pending;
    int task = -1;  // the task it works on, -1 when idle
    bool ended = false;
    int status = 0;
};

int threadCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

void sendLine(Worker& w, const Value& value) {
    if (w.toWorker >= 0)
        writeValueLine(w.toWorker, value);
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

bool flag(const Value& answer, const char* name) {
    const Value* v = answer.dict().find(QLatin1String(name));
    return v && v->isBool() && v->toBool();
}

double graceSeconds() {
    bool ok = false;
    const double grace = qEnvironmentVariable("CORVANE_CANCEL_GRACE").toDouble(&ok);
    return ok && grace > 0 ? grace : 3.0;
}

}  // namespace

struct ProcessPool::State {
    PoolJob& job;
    const WorkerLaunch& launch;
    int jobs;
    std::vector<int> queue;  // tasks not yet handed out, in order
    std::vector<Worker> workers;
    std::map<int, Value> results;
    int next = 0;            // the next task to put in place
    int stopAt = INT32_MAX;  // no task from here on is started
    bool stopped = false;    // a task's failure ended the run
    int failedAt = -1;       // the task whose worker failed
    QString failure;

    void start();
    void spawn(Worker& w, bool fork, const std::vector<QByteArray>& argv);
    void dispatch();
    void readFrom(Worker& w);
    void applyInOrder();
    void workerEnded(Worker& w);
    void cancelAll();
    void endAll();
    bool busy() const;
};

// Starts one worker: its own process group (a Ctrl+C at the terminal
// reaches the parent only, which passes exactly one on), and it dies with
// the parent, so no worker outlives the run.
void ProcessPool::State::spawn(Worker& w, bool fork, const std::vector<QByteArray>& argvBytes) {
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
            for (const Worker& other : workers) {
                if (other.toWorker >= 0)
                    ::close(other.toWorker);
                if (other.fromWorker >= 0)
                    ::close(other.fromWorker);
            }
            ::close(in[1]);
            ::close(out[0]);
            job.serveForked(in[0], out[1]);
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

void ProcessPool::State::start() {
    const bool fork = launch.forkWithThreads > 0 && threadCount() <= launch.forkWithThreads;
    std::vector<QByteArray> argv;
    if (!fork) {
        if (launch.program.isEmpty())
            throw CommandError(QStringLiteral("JOBS: NO WORKER PROGRAM FOUND"));
        argv.push_back(QFile::encodeName(launch.program));
        for (const QString& a : launch.options)
            argv.push_back(a.toUtf8());
        argv.push_back(QByteArrayLiteral("worker"));
    }
    const Value header = fork ? Value() : job.header();
    workers.resize(static_cast<std::size_t>(jobs));
    for (std::size_t i = 0; i < workers.size(); ++i) {
        workers[i].number = static_cast<int>(i) + 1;
        spawn(workers[i], fork, argv);
        if (!fork)
            sendLine(workers[i], header);
    }
}

bool ProcessPool::State::busy() const {
    return std::any_of(workers.begin(), workers.end(),
                       [](const Worker& w) { return !w.ended && w.task >= 0; });
}

void ProcessPool::State::dispatch() {
    for (Worker& w : workers) {
        if (w.ended || w.task >= 0 || w.toWorker < 0)
            continue;
        // Tasks after one that failed are not started: the run in one
        // process would not have reached them.
        while (!queue.empty() && queue.front() >= stopAt)
            queue.erase(queue.begin());
        if (queue.empty())
            return;
        w.task = queue.front();
        queue.erase(queue.begin());
        sendLine(w, job.taskLine(w.task));
    }
}

void ProcessPool::State::readFrom(Worker& w) {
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
            if (failure.isEmpty()) {
                failure = QStringLiteral("JOBS: WORKER %1 COULD NOT START: %2")
                              .arg(w.number)
                              .arg(plainText(*error));
            }
            stopAt = std::min(stopAt, 0);
            failedAt = failedAt < 0 ? next : failedAt;
            continue;
        }
        if (w.task < 0)
            continue;
        if (flag(answer, "cancelled") && !PythonHost::cancelRequested()) {
            // Cancelled on its own, not by this run: the task is not done.
            if (failedAt < 0 || w.task < failedAt) {
                failedAt = w.task;
                failure = QStringLiteral("JOBS: WORKER %1 (PROCESS %2) WAS CANCELLED WHILE %3")
                              .arg(w.number)
                              .arg(w.pid)
                              .arg(job.doing(w.task));
            }
            stopAt = std::min(stopAt, w.task);
            w.task = -1;
            continue;
        }
        if (flag(answer, "failed"))
            stopAt = std::min(stopAt, w.task + 1);
        results[w.task] = answer;
        w.task = -1;
    }
    if (w.ended)
        workerEnded(w);
}

void ProcessPool::State::workerEnded(Worker& w) {
    if (w.task < 0)
        return;
    // It ended holding a task: the task is not done.
    QString message = QStringLiteral("JOBS: WORKER %1 (PROCESS %2) %3 WHILE %4")
                          .arg(w.number)
                          .arg(w.pid)
                          .arg(describeEnd(w.status), job.doing(w.task));
    if (const QString tidied = job.cutShort(w.task); !tidied.isEmpty())
        message += u'\n' + tidied;
    if (failedAt < 0 || w.task < failedAt) {
        failedAt = w.task;
        failure = message;
    }
    stopAt = std::min(stopAt, w.task);
    w.task = -1;
}

void ProcessPool::State::applyInOrder() {
    while (!stopped && next < job.taskCount()) {
        if (next == failedAt)
            return;
        const auto it = results.find(next);
        if (it == results.end())
            return;
        const Value result = std::move(it->second);
        results.erase(it);
        job.apply(result);
        ++next;
        RunProgress::machinesDone.store(next);
        if (flag(result, "failed") || flag(result, "cancelled")) {
            stopped = true;
            stopAt = std::min(stopAt, next);
        }
    }
}

void ProcessPool::State::cancelAll() {
    for (Worker& w : workers) {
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
        for (Worker& w : workers) {
            reap(w, false);
            all = all && w.ended;
        }
        if (all)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ProcessPool::State::endAll() {
    for (Worker& w : workers)
        closeInput(w);
    for (Worker& w : workers) {
        if (!w.ended && w.task >= 0)
            ::kill(w.pid, SIGKILL);
    }
    for (Worker& w : workers) {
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

ProcessPool::ProcessPool(PoolJob& job, const WorkerLaunch& launch, int jobs, std::vector<int> order)
    : state_(new State{job, launch, jobs, std::move(order), {}, {}, 0, INT32_MAX, false, -1, {}}) {}

ProcessPool::~ProcessPool() {
    state_->endAll();
    delete state_;
}

QString ProcessPool::failure() const {
    return state_->failure;
}

ProcessPool::Outcome ProcessPool::run() {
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
    State& s = *state_;
    const int count = s.job.taskCount();
    s.start();
    RunProgress::machinesTotal.store(count);
    RunProgress::machinesDone.store(0);
    for (;;) {
        if (PythonHost::cancelRequested()) {
            s.cancelAll();
            return Outcome::Cancelled;
        }
        s.dispatch();
        s.applyInOrder();
        if (s.stopped)
            break;
        if (s.next >= count)
            return Outcome::Done;
        if (s.failedAt >= 0 && s.next >= s.failedAt && !s.busy())
            break;
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& w : s.workers) {
            if (!w.ended && w.fromWorker >= 0) {
                fds.push_back({w.fromWorker, POLLIN, 0});
                owners.push_back(&w);
            }
        }
        if (fds.empty()) {
            // Every worker has ended and tasks are left.
            if (s.failure.isEmpty())
                s.failure = QStringLiteral("JOBS: EVERY WORKER ENDED BEFORE THE RUN WAS DONE");
            return Outcome::WorkerFailed;
        }
        const int ready = ::poll(fds.data(), fds.size(), 50);
        if (ready <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                s.readFrom(*owners[i]);
        }
    }
    // Wait for the tasks still running: their outputs stand, but the run
    // ends where it stopped.
    while (s.busy() && !PythonHost::cancelRequested()) {
        for (Worker& w : s.workers) {
            if (!w.ended && w.task >= 0) {
                pollfd fd{w.fromWorker, POLLIN, 0};
                if (::poll(&fd, 1, 50) > 0)
                    s.readFrom(w);
            }
        }
    }
    return s.failedAt >= 0 && !s.failure.isEmpty() ? Outcome::WorkerFailed : Outcome::Stopped;
}

}  // namespace core
