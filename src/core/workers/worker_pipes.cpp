/*
 * Carries value literals as lines over pipe descriptors and keeps what a worker prints apart from
 * what it answers. Constructing WorkerStreams turns descriptors 1 and 2 into memory files; mark()
 * then notes where those files stand, and out() and err() return what has been added since.
 * runForkedWorker() joins the pieces in a forked child: a signal thread, the streams, a line
 * reader on the incoming pipe and the caller's serve function, with _exit() at the end.
 */
#include "core/workers/worker_pipes.h"

#include "core/scripting/python_host.h"
#include "core/store/value_literal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core {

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

void writeValueLine(int fd, const Value& value) {
    writeAllBytes(fd, writeLiteral(value) + '\n');
}

bool FdLines::next(QByteArray& line) {
    for (;;) {
        // The search resumes at scanned_, so a long line that comes in several chunks isn't
        // searched from its start each time.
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
        // End of input or a read error; an unfinished line in the buffer isn't handed out.
        if (n <= 0)
            return false;
        buffer_.append(chunk, n);
    }
}

namespace {

// If the memory file can't be made, fd stays as it was. dup2() leaves fd without the close-on-exec
// flag, so programs a script starts print into the same file.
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

// pread() leaves the offset alone, so later output still lands at the end. A start of -1, from a
// stream that can't seek, gives empty bytes.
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

}  // namespace

WorkerStreams::WorkerStreams(int answers) {
    // Must come before the capture, which replaces standard output; the copy gets a number from 3
    // up and is closed in programs started later.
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
    writeValueLine(streams.answers(), Value::makeDict({{QStringLiteral("error"), why}}));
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

void runForkedWorker(
    int in, int out,
    const std::function<void(const std::function<bool(QByteArray&)>&, WorkerStreams&)>& serve) {
    int status = 1;
    try {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        // Blocked before the thread starts, because a new thread inherits the mask; SIGINT then
        // waits for sigwait().
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        std::thread([interrupt] {
            int sig = 0;
            while (sigwait(&interrupt, &sig) == 0)
                PythonHost::requestCancel();
        }).detach();
        WorkerStreams streams(out);
        FdLines lines(in);
        serve([&lines](QByteArray& line) { return lines.next(line); }, streams);
        status = 0;
    } catch (...) {
    }
    ::_exit(status);
}

}  // namespace core
