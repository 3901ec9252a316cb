#pragma once

#include "core/scripting/run_text.h"
#include "core/store/value.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace core {

// A function of the host that scripts may call; its arguments arrive as
// values (texts, numbers, lists, dictionaries), positional and by keyword.
using HostFunction = std::function<Value(const List& args, const Dict& kwargs)>;

// Thrown by a host function to raise the matching Python exception in the
// calling script.
class HostError : public std::exception {
  public:
    enum class Kind { Key, Value, Type };
    HostError(Kind kind, QString message) : kind_(kind), utf8_(message.toUtf8()) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    Kind kind_;
    QByteArray utf8_;
};
using HostFunctions = std::vector<std::pair<QString, HostFunction>>;

// What left a run text unhandled: an exit request, an interrupt, a failure
// outside the wrappers, or a syntax error of the whole text.
struct ScriptEscape {
    bool escaped = false;
    QString errorRepr;  // repr() of the failure
    QString typeRepr;   // repr() of its class
    long long row = 0;  // line of the innermost frame (or of a syntax error)
};

// How far the command that runs now has come, for a progress display on
// another thread. Machines are counted by the commands that loop over them;
// sections (each atto's or script's part of a run text, started by a check
// point at its top level, as RunText records them) by the host as the run
// reaches them.
struct RunProgress {
    static inline std::atomic<int> machinesDone{0};
    static inline std::atomic<int> machinesTotal{0};
    static inline std::atomic<int> sectionsDone{0};
    static inline std::atomic<int> sectionsTotal{0};
    static void reset() {
        machinesDone = 0;
        machinesTotal = 0;
        sectionsDone = 0;
        sectionsTotal = 0;
    }

    // The machines of one loop over them. Only the outermost loop counts: a
    // generation maps each machine it generates, and that mapping's loop of
    // one must not stand for the generation's. The count ends with the
    // loop, so what runs after it (a project script) is not shown as the
    // last of its machines.
    class MachineLoop {
      public:
        explicit MachineLoop(int total) : counts_(++depth_ == 1) {
            if (counts_) {
                machinesTotal = total;
                machinesDone = 0;
            }
        }
        ~MachineLoop() {
            if (counts_) {
                machinesTotal = 0;
                machinesDone = 0;
            }
            --depth_;
        }
        MachineLoop(const MachineLoop&) = delete;
        MachineLoop& operator=(const MachineLoop&) = delete;
        void machineDone() {
            if (counts_)
                ++machinesDone;
        }

      private:
        // Loops run on the script thread only, one command at a time.
        static inline int depth_ = 0;
        bool counts_;
    };
};

// The one embedded interpreter of the process. Any thread may run scripts
// (one at a time: the interpreter's lock is taken for each run).
class PythonHost {
  public:
    // Starts the interpreter on first use; the programs and the tests share
    // this start-up.
    static void ensureStarted();

    // Runs a run text once in a fresh global namespace holding FrameLogs,
    // helpersys, helpertraceback, helperlinecache and the given functions.
    // Sets TEXT_EXEC first. Whatever escapes is returned, never raised:
    // the program and the next run go on. The sections and cuts of a run
    // text the host assembled let it compile in pieces and count the
    // sections; a plain text is compiled whole and has no sections.
    static ScriptEscape run(const RunText& runText, const HostFunctions& functions = {});
    static ScriptEscape run(const QString& runText, const HostFunctions& functions = {});

    // From now on a run asked for on the calling thread throws CommandError
    // instead: the window's thread keeps painting and never runs a script.
    static void refuseScriptsOnThisThread(bool refuse = true);

    // Throws the refusal run() would throw on this thread. Commands that log
    // a failing script and go on call it first: a refusal is not a script's
    // failure, and a command that ran no script must not report success.
    static void requireScriptsAllowed();

    // For a host function while a script calls it: the line of the run text
    // the call comes from (its outermost frame), and the line of the
    // innermost script text compiled as "<dynamic_call>" (0 when none).
    static std::pair<long long, long long> callerLines();

    // Logs an escape as the two error rows of the log text.
    static void logEscape(const ScriptEscape& escape);

    // Time spent compiling and running run texts in the interpreter since
    // start-up, for the benchmarks.
    static std::chrono::nanoseconds interpreterTime();

    // Run texts are compiled in sections kept across runs, and compile()
    // keeps what it compiled; on by default, off when CORVANE_SCRIPT_CACHE
    // is "off" (or "0") at start-up or after setCaches(false). Results are
    // the same either way; the benchmarks measure both.
    static void setCaches(bool on);
    // Forgets what the caches hold in memory and checks the cache folder
    // again at the next use, as a new process (the benchmarks start cold
    // with it; the files on disk stay).
    static void clearCaches();

    // The interpreter's version, for the about text and the README.
    static QString version();

    // Cancelling runs. After enableCancel(signal) on the thread that started
    // the interpreter, requestCancel from any thread (and, when the signal
    // is SIGINT, Ctrl+C) raises KeyboardInterrupt inside the running script
    // at its next bytecode, even in time.sleep, and again at every line it
    // reaches afterwards, so a script that catches every exception still
    // ends. Every later run ends at once until clearCancel.
    static void enableCancel(int signal);
    static void requestCancel();
    static bool cancelRequested();
    static void clearCancel();
    // The error row "RUN CANCELLED" of a command whose run was cancelled.
    static void logCancelled();
};

}  // namespace core
