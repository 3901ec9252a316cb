// Cancel that a script cannot switch off, in the batch program: --timeout
// and Ctrl+C end scripts that ignore signals, a script stuck in C code ends
// the program after the grace period, and a forked child never goes on with
// the command.
#include "app/batch.h"
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {

// A test writes a project with project(), runs map on it through runInProcess() or runProgram(),
// and then looks at the exit code, the time taken and whether a saved project exists.
class BatchCancel : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The text stored for level 1 and the text in the code file must stay the same: mapArgs()
        // hands that file to the program, and another text would not open level 1.
        core::Configuration::setCode(1, "code of level 1");
        writeAll(codeFile(), "code of level 1");
    }
    QString codeFile() const { return path("level1.txt"); }
    QString workspace() const { return path("ws"); }
    QString savedProject() const {
        return workspace() + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp";
    }

    // An encoded project of one atto whose ALL script is `script`.
    QString project(const QString& script) {
        // The script goes in through writeLiteral, so its quotes and line breaks come out as one
        // valid string inside the literal.
        const QByteArray literal =
            "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
            "'FILE_NAME', 'Plant']], "
            "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP']], "
            "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}]], "
            "'DEFAULT DATA': [['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', " +
            core::writeLiteral(core::Value(script)) + "]]}";
        const QString file = path("in/Plant.cvp");
        writeAll(file, core::Generator::encodeBytes(literal));
        // Without this, a project saved by an earlier run would still be there and the checks on
        // savedProject() would say nothing about this script.
        QDir(workspace()).removeRecursively();
        return file;
    }

    QStringList mapArgs(const QString& file, const QStringList& before = {}) const {
        // `before` stands ahead of the command word, the place for options of the whole program
        // such as --timeout.
        return QStringList{"--code-file", codeFile(), "--workspace", workspace()} + before +
               QStringList{"map", file, "--type", "DATA TABLE", "--save"};
    }

    int runInProcess(const QStringList& args, std::string* err = nullptr) {
        std::istringstream in;
        std::ostringstream out, errors;
        const int code = app::runBatch(args, in, out, errors);
        if (err)
            *err = errors.str();
        return code;
    }

    // The program itself, for what ends the process.
    struct Finished {
        int code;
        QString err;
        qint64 ms;
    };
    Finished runProgram(const QStringList& args, double grace) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the child's environment only, so the test process and later tests keep their own.
        env.insert("CORVANE_CANCEL_GRACE", QString::number(grace));
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(CORVANE_BATCH_PROGRAM, args);
        // The wait ends after a minute at the latest, so a program that never stops fails the test
        // instead of hanging it.
        EXPECT_TRUE(program.waitForFinished(60000));
        return {program.exitCode(), QString::fromUtf8(program.readAllStandardError()),
                clock.elapsed()};
    }
};

}  // namespace

TEST_F(BatchCancel, TimeoutAndCtrlCEndScriptsThatIgnoreOrSwallowSignals) {
    // In turn: SIGINT ignored, SIGINT swallowed by a handler, SIGUSR2 ignored, and SIGUSR2 ignored
    // in a loop that also keeps removing the trace function and catches every exception.
    const char* scripts[] = {
        "import signal\nsignal.signal(signal.SIGINT, signal.SIG_IGN)\nwhile True:\n    pass",
        "import signal\nsignal.signal(signal.SIGINT, lambda *a: None)\nwhile True:\n    pass",
        "import signal\nsignal.signal(signal.SIGUSR2, signal.SIG_IGN)\nwhile True:\n    pass",
        "import signal, sys\nsignal.signal(signal.SIGUSR2, signal.SIG_IGN)\n"
        "while True:\n    try:\n        sys.settrace(None)\n    except BaseException:\n"
        "        pass",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const QString file = project(script);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runInProcess(mapArgs(file, {"--timeout", "0.5"})), app::kExitTimeout);
        // The timeout takes 500 ms of the 1500, which leaves one second for the start and for the
        // cancel to take hold.
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_FALSE(QFile::exists(savedProject()));

        std::thread interrupter([] {
            sigset_t interrupt;
            sigemptyset(&interrupt);
            sigaddset(&interrupt, SIGINT);
            // kill() addresses the process, and any thread that does not block the signal may
            // receive it. Blocked here, it goes to another thread than this helper.
            pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(getpid(), SIGINT);
        });
        clock.restart();
        EXPECT_EQ(runInProcess(mapArgs(file)), app::kExitInterrupted);
        // A std::thread destroyed before its join ends the whole test program.
        interrupter.join();
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_FALSE(QFile::exists(savedProject()));
    }
}

TEST_F(BatchCancel, AScriptStuckInCodeOfTheInterpreterEndsTheProgramAfterTheGracePeriod) {
    // One call that runs for minutes without a single instruction between.
    const QString file = project("sum(range(10**12))");
    const Finished timed = runProgram(mapArgs(file, {"--timeout", "0.5"}), 0.5);
    EXPECT_EQ(timed.code, app::kExitTimeout) << timed.err.toStdString();
    // Timeout and grace period make 0.5 + 0.5 = 1 second; the rest is room for a slow start.
    EXPECT_LT(timed.ms, 5000);
    EXPECT_TRUE(timed.err.contains("RUN CANCELLED: THE SCRIPT DID NOT STOP"))
        << timed.err.toStdString();
    EXPECT_FALSE(QFile::exists(savedProject()));
}

TEST_F(BatchCancel, AForkedChildNeverGoesOnWithTheCommand) {
    // The child ends when it leaves the run text: one save, by the parent.
    const QString file = project("import os\nos.fork()");
    const Finished done = runProgram(mapArgs(file), 3);
    EXPECT_EQ(done.code, app::kExitOk) << done.err.toStdString();
    // The saved file is named on the error stream once per save, so a child that went on with the
    // command would bring the count to 2.
    EXPECT_EQ(done.err.count("Plant_PROJECT.cvp"), 1) << done.err.toStdString();
    EXPECT_TRUE(QFile::exists(savedProject()));
}
