// generate and map --jobs: the batch program run for real, its machines
// spread over worker processes. What a user sees must be what one process
// leaves: the log text, every file, the saved project; a cancel or a killed
// worker leaves no process behind and no run reported as done.
#include "app/batch.h"
#include "core/files/generator.h"
#include "core/store/value_literal.h"
#include "support/batch_fixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/types.h>

namespace {

const QString kMachineFiles = "/CORVANE/GENERATED FILES/Plant/GENERATED FILES MACHINE/";

// Eight machines of 1 to 7 attos of two components, a default table, an
// edit and a genescript per component that writes a file per atto and
// prints a line; `pumpScript` replaces the pump's.
QByteArray plantLiteral(const QString& pumpScript = {}) {
    const int attos[] = {1, 5, 2, 7, 3, 4, 6, 2};
    QByteArray machines = "'ADD': [";
    QByteArray records = "'MACHINES': [";
    for (int m = 1; m <= 8; ++m) {
        machines += QStringLiteral("['ADD', 'MACHINE', 'M%1'], ").arg(m).toUtf8();
        for (int a = 1; a <= attos[m - 1]; ++a) {
            if (m + a > 2)
                records += ", ";
            records += QStringLiteral("['MACHINES', 'M%1', '%2', 'A_0%3_%4_%5', {}]")
                           .arg(m)
                           .arg(a % 2 ? "PUMP" : "VALVE")
                           .arg(a % 3 + 1)
                           .arg(a % 2 ? "P" : "V")
                           .arg(a, 2, 10, QLatin1Char('0'))
                           .toUtf8();
        }
    }
    const QString writeFile =
        "import os\nopen(os.path.join(Script.FOLDER_PATH_OUTPUTS, tag_name + \".txt\"), "
        "\"w\").write(machine_name + tag_name + str(DATA[\"SPEED\"]))\nprint(\"wrote\", "
        "machine_name, "
        "tag_name)";
    const QString pump = pumpScript.isEmpty() ? writeFile : pumpScript;
    return "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
           "'FILE_NAME', 'Plant']], " +
           machines +
           "['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'COMPONENT', 'VALVE'], ['ADD', 'DATA', "
           "'SPEED'], ['ADD', 'GENERATOR', 'G']], " +
           records +
           "], 'DEFAULT DATA': [['DEFAULT DATA', 'PUMP', 'TABLE', {'SPEED': 'machine_name'}], "
           "['DEFAULT DATA', 'VALVE', 'TABLE', {'SPEED': '7'}]], "
           "'DATA EDITS': [['DATA EDITS', 'M4', 'VALVE', 'A_03_V_02', 'SPEED', '99']], "
           // Two libraries come from the project; the third is nowhere, so the
           // run's first machine finds none and the others the file it left.
           "'LIBRARY': [['LIBRARY', 'G', 'LIBRARY_API', 'class Script():\\n    @staticmethod\\n"
           "    def generateAll():\\n        print(\"all written\")'], "
           "['LIBRARY', 'G', 'LIBRARY_GENERATOR', '# the generator']], "
           "'GENESCRIPTS': [['GENESCRIPTS', 'G', 'PUMP', " +
           core::writeLiteral(core::Value(pump)) + "], ['GENESCRIPTS', 'G', 'VALVE', " +
           core::writeLiteral(core::Value(writeFile)) + "]]}";
}

struct Finished {
    int code;
    QByteArray out;
    QString err;
};

// The processes whose parent is `pid`.
QList<pid_t> childrenOf(pid_t pid) {
    QList<pid_t> found;
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool ok = false;
        const pid_t child = QFileInfo(dir).fileName().toInt(&ok);
        if (!ok)
            continue;
        QFile stat(dir + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...: the name may hold blanks, the rest not.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == pid)
            found.push_back(child);
    }
    return found;
}

// The files two trees do not share, or hold differently, each with the
// first line where they part.
std::string differences(const QMap<QString, QByteArray>& a, const QMap<QString, QByteArray>& b) {
    std::string out;
    QStringList paths = a.keys() + b.keys();
    paths.removeDuplicates();
    for (const QString& p : paths) {
        if (a.value(p) == b.value(p))
            continue;
        const QList<QByteArray> x = a.value(p).split('\n');
        const QList<QByteArray> y = b.value(p).split('\n');
        qsizetype line = 0;
        while (line < x.size() && line < y.size() && x[line] == y[line])
            ++line;
        out += p.toStdString() + (a.contains(p) ? "" : " (only in the second)") +
               (b.contains(p) ? "" : " (only in the first)") + ", line " +
               std::to_string(line + 1) + ":\n  " + x.value(line).left(200).toStdString() + "\n  " +
               y.value(line).left(200).toStdString() + "\n";
    }
    return out;
}

bool gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class BatchJobs : public Batch {
  protected:
    QString project(const QString& pumpScript = {}) {
        const QString file = path("in/Plant.cvp");
        writeAll(file, core::Generator::encodeBytes(plantLiteral(pumpScript)));
        return file;
    }

    QStringList level0() {
        core::Configuration::setCode(0, "code of level 0");
        writeAll(path("level0.txt"), "code of level 0");
        return {"--code-file", path("level0.txt")};
    }

    QProcess* start(const QStringList& args) {
        auto* program = new QProcess;
        program->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program->start(CORVANE_BATCH_PROGRAM, args);
        EXPECT_TRUE(program->waitForStarted());
        return program;
    }

    Finished finish(QProcess* program) {
        EXPECT_TRUE(program->waitForFinished(120000));
        Finished done{program->exitCode(), program->readAllStandardOutput(),
                      QString::fromUtf8(program->readAllStandardError())};
        if (program->exitStatus() != QProcess::NormalExit)
            done.code = -1;
        delete program;
        return done;
    }

    Finished runProgram(const QStringList& args) { return finish(start(args)); }

    // A workspace's files, the minute stamps of the run (in the log, in the
    // archive copies' names) made alike: two runs may straddle a minute.
    // The encoded project file is left out: its token is made anew each
    // time (the plain copy beside it holds the same records).
    static QMap<QString, QByteArray> tree(const QString& ws, const QString& under = "/CORVANE") {
        QMap<QString, QByteArray> files;
        const auto all = snapshot(ws + under);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.key().contains("_PROJECT"))
                continue;
            files.insert(unstamped(it.key().mid(ws.size())), unstamped(it.value()));
        }
        return files;
    }
    static QByteArray unstamped(const QByteArray& text) {
        return QString::fromUtf8(text)
            .replace(QRegularExpression("\\d{8}_\\d{4}"), "STAMP")
            .toUtf8();
    }
    static QString unstamped(const QString& text) {
        return QString(text).replace(QRegularExpression("\\d{8}_\\d{4}"), "STAMP");
    }
};

}  // namespace

TEST_F(BatchJobs, JobsLeaveTheLogFilesAndProjectOfOneProcess) {
    const QString encoded = project();
    // Level 0 opens the plain copy.
    const QString file = plainCopy(encoded, "Plant");
    const QStringList code = level0();
    // Level 0: library files are written by the run's first machine and read
    // by the others, each machine leaves a debug copy of its script, the
    // mapping its own, and the saved project holds every machine's rows.
    struct Run {
        const char* name;
        QStringList args;
    } runs[] = {
        {"generate", {"generate", file, "--generator", "G", "--save"}},
        {"map", {"map", file, "--save"}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        QMap<QString, QByteArray> one;
        QByteArray oneLog;
        for (const QString jobs : {"1", "2", "3", "0"}) {
            SCOPED_TRACE(jobs.toStdString());
            // One folder for every run: the scripts name it.
            const QString ws = path(r.name);
            QDir(ws).removeRecursively();
            const Finished done = runProgram(code + QStringList{"--workspace", ws, "--strict"} +
                                             r.args + QStringList{"--jobs", jobs});
            ASSERT_EQ(done.code, app::kExitOk) << done.err.toStdString() << done.out.data();
            if (jobs == "1") {
                one = tree(ws);
                oneLog = unstamped(done.out);
                continue;
            }
            EXPECT_EQ(differences(tree(ws), one), "");
            EXPECT_EQ(differences({{"log", unstamped(done.out)}}, {{"log", oneLog}}), "");
        }
        EXPECT_TRUE(one.contains("/CORVANE/PROJECTS/Plant/Plant_DUMMY.cvp"));
        if (r.name == std::string("generate")) {
            EXPECT_TRUE(one.contains("/CORVANE/LIBRARIES/G/LIBRARY_API.py"));
            EXPECT_EQ(one.value(kMachineFiles + "M4/G/A_03_V_02.txt"), "M4A_03_V_0299");
            EXPECT_TRUE(oneLog.startsWith("wrote M1 A_02_P_01\n"));
        }
    }

    // Four shards laid over each other hold the machine files of one job.
    const QString sharded = path("sharded");
    for (int k = 1; k <= 4; ++k) {
        const Finished part =
            runProgram(QStringList{"--workspace", sharded, "generate", encoded, "--generator", "G",
                                   "--shard", QString("%1/4").arg(k), "--jobs", "2"});
        ASSERT_EQ(part.code, app::kExitOk) << part.err.toStdString();
    }
    const QString single = path("single");
    ASSERT_EQ(runProgram({"--workspace", single, "generate", encoded, "--generator", "G"}).code,
              app::kExitOk);
    EXPECT_EQ(differences(tree(sharded, kMachineFiles), tree(single, kMachineFiles)), "");
    EXPECT_EQ(tree(single, kMachineFiles).size(), 30);
}

TEST_F(BatchJobs, AKilledWorkerFailsTheRunNamingTheMachineAndLeavesNoHalfFile) {
    // The pump of M4 is killed halfway through writing its file.
    const QString file = project(
        "import os, signal\nf = open(os.path.join(Script.FOLDER_PATH_OUTPUTS, tag_name + "
        "\".txt\"), \"w\")\nf.write(\"half\")\nf.flush()\nif machine_name == \"M4\":\n"
        "    os.kill(os.getpid(), signal.SIGKILL)\nf.write(\" whole\")\nf.close()");
    const QString ws = path("ws");
    const Finished done =
        runProgram({"--workspace", ws, "generate", file, "--generator", "G", "--jobs", "2"});
    EXPECT_EQ(done.code, app::kExitFailed) << done.err.toStdString();
    EXPECT_TRUE(done.err.contains(QRegularExpression(
        "JOBS: WORKER \\d \\(PROCESS \\d+\\) WAS ENDED BY SIGNAL 9 \\(KILLED\\) WHILE GENERATING "
        "MACHINE M4")))
        << done.err.toStdString();
    EXPECT_FALSE(done.err.contains("FILES GENERATED")) << done.err.toStdString();
    EXPECT_TRUE(QDir(ws + kMachineFiles + "M4/G").entryList(QDir::Files).isEmpty());
    // The machines before it are done and whole; the log ends before M4.
    EXPECT_EQ(readAll(ws + kMachineFiles + "M3/G/A_02_P_01.txt"), "half whole");
    EXPECT_TRUE(done.out.contains("FOR MACHINE: M3")) << done.out.data();
    EXPECT_FALSE(done.out.contains("FOR MACHINE: M4")) << done.out.data();
}

TEST_F(BatchJobs, CtrlCAndTimeoutEndEveryWorker) {
    const QString file = project("while True:\n    pass");
    const struct {
        const char* how;
        QStringList extra;
        int code;
    } cases[] = {
        {"Ctrl+C", {}, app::kExitInterrupted},
        {"--timeout", {"--timeout", "2"}, app::kExitTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString ws = path(QString("ws-%1").arg(c.code));
        QProcess* program =
            start(c.extra + QStringList{"--workspace", ws, "generate", file, "--generator", "G",
                                        "--jobs", "2", "--save"});
        const pid_t pid = static_cast<pid_t>(program->processId());
        QList<pid_t> workers;
        for (int i = 0; i < 500 && workers.size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            workers = childrenOf(pid);
        }
        ASSERT_EQ(workers.size(), 2);
        if (c.code == app::kExitInterrupted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            ::kill(pid, SIGINT);
        }
        const Finished done = finish(program);
        EXPECT_EQ(done.code, c.code) << done.err.toStdString();
        for (const pid_t worker : workers)
            EXPECT_TRUE(gone(worker)) << worker;
        EXPECT_FALSE(QFile::exists(ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"));
        EXPECT_TRUE(done.out.contains("RUN CANCELLED") || done.err.contains("CANCELLED"))
            << done.out.data() << done.err.toStdString();
    }
}
