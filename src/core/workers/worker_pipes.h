#pragma once

// The wire between a run and its worker processes: one value literal per
// line each way. The parent sends a task header (to a started program),
// then one line per task; the worker answers each task with one dictionary
// line. An answer with "error" says the worker could not begin; "failed"
// that its task failed (no later task is started); "cancelled" that it did
// not finish its task.

#include "core/store/value.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace core {

// Writes all of `bytes` to `fd`, going on after interrupted writes; stops
// quietly when the other end is gone (the pipes' readers notice that).
void writeAllBytes(int fd, const QByteArray& bytes);

// One line: the value's literal and a line feed.
void writeValueLine(int fd, const Value& value);

// Reads lines from a pipe, blocking.
class FdLines {
  public:
    explicit FdLines(int fd) : fd_(fd) {}
    // The next line without its line feed; false at the end of the input.
    bool next(QByteArray& line);

  private:
    int fd_;
    QByteArray buffer_;
    qsizetype scanned_ = 0;
};

// A worker's standard output and error go into a file each, read back for
// every task; the answers go to `answers`, or, when that is -1, to the
// standard output this process was given.
class WorkerStreams {
  public:
    explicit WorkerStreams(int answers = -1);
    int answers() const { return answers_; }
    // What was printed from here on is the next task's.
    void mark();
    QByteArray out();
    QByteArray err();

  private:
    int answers_ = -1;
    long long outStart_ = 0;
    long long errStart_ = 0;
};

// A worker's answer that it could not begin (the text says why).
void answerStartFailure(const WorkerStreams& streams, const QString& why);

// How a worker process ended, for messages: "WAS ENDED BY SIGNAL 9
// (KILLED)", "ENDED WITH STATUS 1".
QString describeEnd(int status);

// The body of a forked worker: a thread of its own takes SIGINT (the
// parent's cancel) and asks the interpreter to stop, so no handler a script
// sets can swallow it; then `serve` reads the tasks from `in` and answers on
// `out`. It never returns: the parent's state (its threads, its exit
// handlers, its interpreter's end) is not the child's to clean up.
[[noreturn]] void runForkedWorker(
    int in, int out,
    const std::function<void(const std::function<bool(QByteArray&)>&, WorkerStreams&)>& serve);

}  // namespace core
