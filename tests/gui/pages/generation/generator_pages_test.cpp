/*
 * Runs the generator pages as a user does and checks the log, the status line, the menus, the
 * store and the files on disk. The store is filled before the project is opened. The click that
 * starts a run returns only when the run has ended, so a test that looks into a run or cancels it
 * sets a timer first. The derived fixture adds machines, runs the same generation in the window's
 * process and on worker processes, and compares the results; the number of jobs and the worker
 * program reach the run through environment variables.
 */
#include "core/files/configuration.h"
#include "core/generation/generator_config.h"
#include "support/gui_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

using core::Value;

namespace {

class GeneratorPages : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "MACHINE", "M2"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "GENERATOR", "G"});
        add({"ADD", "GENERATOR", "P"});
        // P is made a project generator. G gets no such record and counts as a machine generator,
        // so each of the two menus has one of them to offer.
        add({"CONFIG GENERATORS", "P", "PROJECT"});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
    }
    // Gives an empty text when the page has no text view, so a check that the log is empty does
    // not prove that the view exists.
    static QString log() { return textView() ? textView()->toPlainText() : QString(); }

    // The entries of one page menu, trimmed.
    QStringList menuEntries(const QString& menu) const {
        // The result also stays empty when no menu has this title.
        QStringList out;
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() == menu) {
                for (QAction* a : top->menu()->actions())
                    out.push_back(a->text().trimmed());
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(GeneratorPages, MachineFilesForOneMachineWithTheMachineGeneratorsAndClear) {
    openProject("Plant", 5);
    // ALL stands before the generators in this menu, and P is missing because it generates for the
    // project and not for a machine.
    EXPECT_EQ(menuEntries("GENERATE MACHINE FILES"), (QStringList{"ALL", "G"}));
    chooseMenu("GENERATE MACHINE FILES", "ALL");
    EXPECT_EQ(title(), "GENERATE MACHINE FILES - ALL");
    EXPECT_EQ(listItems("list_01"), (QStringList{"ALL", "M1", "M2"}));

    clickListItem("list_01", "M1");
    EXPECT_TRUE(log().contains("FILES G GENERATED FOR MACHINE: M1")) << log().toStdString();
    // Neither the project generator nor the machine that was not chosen may leave a row in the
    // log.
    EXPECT_FALSE(log().contains("FILES P GENERATED"));
    EXPECT_FALSE(log().contains("MACHINE: M2"));
    // The status line tells how the run ended, as after a project generation.
    EXPECT_EQ(status(), "FILES GENERATED - G FOR M1");

    clickButton("CLEAR");
    EXPECT_TRUE(log().isEmpty());
    EXPECT_EQ(status(), "");

    clickListItem("list_01", "ALL");
    EXPECT_TRUE(log().contains("FILES G GENERATED FOR MACHINE: M1"));
    EXPECT_TRUE(log().contains("FILES G GENERATED FOR MACHINE: M2"));
}

TEST_F(GeneratorPages, ProjectFilesOnGenerate) {
    openProject("Plant", 5);
    EXPECT_EQ(menuEntries("GENERATE PROJECT FILES"), QStringList{"P"});
    chooseMenu("GENERATE PROJECT FILES", "P");
    EXPECT_EQ(title(), "GENERATE PROJECT FILES - P");
    // Choosing the menu entry only shows the page; nothing runs until GENERATE is clicked.
    EXPECT_TRUE(log().isEmpty());
    clickButton("GENERATE");
    EXPECT_TRUE(log().contains("FILES P GENERATED FOR PROJECT: Plant")) << log().toStdString();
    EXPECT_EQ(status(), "Project P file Generated");
}

TEST_F(GeneratorPages, AFailingStartScriptEndsTheProjectRunWithAnErrorRow) {
    // The script raises as soon as it starts, so the run fails before it generates anything, and
    // the text of the exception must reach the log.
    add({"GENESCRIPTS", "P", "INITIALIZE", "raise ValueError('no start')"});
    openProject("Plant", 5);
    chooseMenu("GENERATE PROJECT FILES", "P");
    clickButton("GENERATE");
    EXPECT_TRUE(log().contains("ERROR FOUND GENERATING P FILES FOR PROJECT: Plant"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("no start")) << log().toStdString();
    EXPECT_FALSE(log().contains("FILES P GENERATED"));
}

TEST_F(GeneratorPages, ConfigGeneratorsSwitchesTypesAndSaveRebuildsTheMenus) {
    openProject("Plant", 1);
    chooseMenu("CONFIG GENERATORS", "MODIFY");
    EXPECT_EQ(tableHeader(), (QStringList{"GENERATOR", "TYPE"}));
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"G", "MACHINE"}, {"P", "PROJECT"}}));
    // A double click switches the type of the row, here G from MACHINE to PROJECT. The menus
    // follow on SAVE.
    doubleClickRow(0);
    EXPECT_EQ(tableRows()[0], (QStringList{"G", "PROJECT"}));
    clickButton("SAVE");
    EXPECT_EQ(status(), "Edits Generators configuration saved");
    EXPECT_EQ(records({"CONFIG GENERATORS"}),
              "[['CONFIG GENERATORS', 'G', 'PROJECT'], ['CONFIG GENERATORS', 'P', 'PROJECT']]");
    EXPECT_EQ(menuEntries("GENERATE PROJECT FILES"), (QStringList{"G", "P"}));
    // With no machine generator left the menu has no entries at all; even ALL is gone.
    EXPECT_TRUE(menuEntries("GENERATE MACHINE FILES").isEmpty());
}

TEST_F(GeneratorPages, ADebugCopyThatCannotBeWrittenEndsTheGenerationWithItsReason) {
    ASSERT_TRUE(QDir().mkpath(workspaceFile("CORVANE")));
    // A plain file takes the place of the DEBUG folder, so the folder for the debug copy cannot be
    // made. The project is opened at level 0 because that level writes the copy.
    QFile blocker(workspaceFile("CORVANE/DEBUG"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openProject("Plant", 0);
    chooseMenu("GENERATE MACHINE FILES", "G");
    clickListItem("list_01", "M1");
    // The message names two paths: the file that was to be written and the part of its path that
    // stands in the way.
    const QString written =
        "FILE NOT WRITTEN: " + workspaceFile("CORVANE/DEBUG/Plant/G/DEBUG_G.py") + ": " +
        workspaceFile("CORVANE/DEBUG") + " is a file, not a folder";
    EXPECT_EQ(status(), "Error at generating FILES\n" + written);
    EXPECT_TRUE(
        log().contains("<---ERROR--->Error Point at WRITING THE DEBUG COPY\n"
                       "<---ERROR--->Error: error=CommandError('" +
                       written + "')"))
        << log().toStdString();
    // The failed debug copy ends the generation: no row may claim that the files were made.
    EXPECT_FALSE(log().contains("FILES G GENERATED"));
}

// While a generation runs, the run strip's bar stands where its text says:
// machine n of all the machines, and the section reached of that machine's
// script. The mapping each machine's generation starts does not count as a
// run of its own.
TEST_F(GeneratorPages, TheProgressBarAgreesWithTheTextOfTheRunStrip) {
    // The sleep keeps the run inside the PUMP section of M1, the first machine, long enough for
    // the timer below to read the strip.
    add({"GENESCRIPTS", "G", "PUMP", "import time\ntime.sleep(5)"});
    openProject("Plant", 5);
    chooseMenu("GENERATE MACHINE FILES", "ALL");
    QString text;
    // Stays -1 if the bar is missing or has no range, as a busy bar has none; the comparison below
    // then fails instead of passing by chance.
    int bar = -1;
    // Set before the click, since the click does not return while the run lasts. The callback
    // reads text and bar together, so that both belong to the same moment, and then cancels the
    // run with Esc.
    QTimer::singleShot(700, [&] {
        auto* shown = gui::MasterFrame::root->findChild<QLabel*>("run_text");
        auto* progress = gui::MasterFrame::root->findChild<QProgressBar*>("run_progress");
        text = shown ? shown->text() : QString();
        bar = progress && progress->maximum() > 0 ? progress->value() : -1;
        QTest::keyClick(gui::MasterFrame::root, Qt::Key_Escape);
    });
    clickListItem("list_01", "ALL");
    const QRegularExpressionMatch m =
        QRegularExpression("MACHINE (\\d+) OF (\\d+) - SECTION (\\d+) OF (\\d+)").match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_EQ(m.captured(1), "1") << text.toStdString();
    EXPECT_EQ(m.captured(2), "2") << text.toStdString();
    // The section that started last is still running.
    const double machines = m.captured(2).toInt();
    const double sections = m.captured(4).toInt();
    // Only finished work counts: the machines before this one and the sections before the current
    // one. On machine 1 of 2 at section 3 of 4 that is (0 + 2/4) / 2 = 0.25, so the bar should
    // stand at 250 of 1000. The max keeps section 0 from giving a negative share.
    const double done =
        (m.captured(1).toInt() - 1 + std::max(m.captured(3).toInt() - 1, 0) / sections) / machines;
    // One step of tolerance allows for the bar holding whole numbers.
    EXPECT_NEAR(bar, done * 1000, 1) << text.toStdString();
    EXPECT_LT(bar, 500) << "machine 1 of 2 is not half done";
    EXPECT_EQ(status(), "RUN CANCELLED");
}

TEST_F(GeneratorPages, EscDuringGenerateAllStartsNoFurtherGeneratorOrMachine) {
    add({"ADD", "MACHINE", "M3"});
    add({"ADD", "GENERATOR", "H"});
    // G's start on M1 runs until the run is cancelled.
    add({"GENESCRIPTS", "G", "INITIALIZE", "import time\ntime.sleep(60)"});
    openProject("Plant", 5);
    chooseMenu("GENERATE MACHINE FILES", "ALL");
    // Esc comes while the script of G on M1 still sleeps, so the run is cancelled with one
    // generator and two machines yet to start.
    QTimer::singleShot(400, [] { QTest::keyClick(gui::MasterFrame::root, Qt::Key_Escape); });
    clickListItem("list_01", "ALL");
    EXPECT_EQ(status(), "RUN CANCELLED");
    const QString text = log();
    // The interrupted script is logged as a failure for M1. No row may follow for H or for the
    // other machines.
    EXPECT_TRUE(text.contains("ERROR FOUND GENERATING G FILES FOR MACHINE: M1"))
        << text.toStdString();
    for (const char* never : {"H FILES", "MACHINE: M2", "MACHINE: M3"})
        EXPECT_FALSE(text.contains(never)) << never << "\n" << text.toStdString();
}

namespace {

// GENERATE ALL on worker processes of the batch program: $CORVANE_JOBS
// workers of the program the build made.
class GenerateAllOnWorkers : public GeneratorPages {
  protected:
    void SetUp() override {
        // The machines, generators and first pump of the base fixture must be there before more
        // are added.
        GeneratorPages::SetUp();
        ASSERT_TRUE(core::Configuration::init());
        // Names the program to start as a worker, at the path the build compiled into this test.
        qputenv("CORVANE_BATCH_PROGRAM", CORVANE_BATCH_PROGRAM);
        for (int m = 3; m <= 5; ++m)
            add({"ADD", "MACHINE", QString("M%1").arg(m)});
        add({"ADD", "DATA", "SPEED"});
        add({"DEFAULT DATA", "PUMP", "TABLE", core::Value::makeDict({{"SPEED", "machine_name"}})});
        // M2 to M5 get as many pumps as their number, and M1 keeps its single one: 15 in all. The
        // uneven load makes machines take different amounts of work. Tags are padded to two
        // digits, so the last pump of M5 is A_01_P_05.
        for (int m = 2; m <= 5; ++m) {
            for (int a = 1; a <= m; ++a) {
                add({"MACHINES", QString("M%1").arg(m), "PUMP",
                     QString("A_01_P_%1").arg(a, 2, 10, QChar('0')), core::Value::makeDict()});
            }
        }
    }
    void TearDown() override {
        // Both variables belong to the whole process and would otherwise carry over into later
        // tests.
        qunsetenv("CORVANE_BATCH_PROGRAM");
        qunsetenv("CORVANE_JOBS");
        GeneratorPages::TearDown();
    }

    // The processes this one started that still run.
    static QList<pid_t> children() {
        QList<pid_t> found;
        // Linux lists each process as a numbered folder in /proc. Folders without a readable stat
        // file are skipped below.
        QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QFile stat(it.next() + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The program name stands in brackets and may itself hold spaces or brackets, so the
            // split starts after the last closing one. From "812 (a b) S 400 1" remain "S", "400"
            // and "1": the state, then the parent's pid.
            const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
            // A zombie, state Z, has ended and only waits to be collected, so it does not count as
            // running.
            if (rest.size() > 1 && rest[0] != "Z" && rest[1].toInt() == ::getpid())
                found.push_back(QFileInfo(it.filePath()).fileName().toInt());
        }
        return found;
    }

    // The processes named in a file that the genescripts append their pid to.
    static QSet<QByteArray> writers(const QString& pids) {
        QFile written(pids);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        // Each atto's script appends a line, so the same pid appears many times; the set leaves
        // one entry per process.
        QSet<QByteArray> found;
        for (const QByteArray& line : written.readAll().split('\n')) {
            if (!line.isEmpty())
                found.insert(line);
        }
        return found;
    }
    // A genescript line that appends the process's pid to `pids`.
    static QString notePid(const QString& pids) {
        // The path is written as a literal so that quotes or backslashes in it cannot break the
        // script. Opening for append lets several processes add to one file. The script that takes
        // this line must have imported os before it.
        return "open(" + QString::fromUtf8(core::writeLiteral(core::Value(pids))) +
               ", 'a').write(str(os.getpid()) + chr(10))\n";
    }

    // The workspace's files and the log, the run's minute stamps made alike.
    struct Result {
        QMap<QString, QByteArray> files;
        QString log;
        QString status;
        std::string store;
    };
    Result generateAll(const char* jobs) {
        qputenv("CORVANE_JOBS", jobs);
        // Removes what an earlier run wrote, so that the files collected below come from this run
        // alone.
        QDir(workspaceFile("CORVANE")).removeRecursively();
        chooseMenu("GENERATE MACHINE FILES", "ALL");
        clickListItem("list_01", "ALL");
        // Eight digits, an underscore and four digits. Two runs may fall in different minutes, so
        // the stamps are replaced in the log, the file names and the contents before anything is
        // compared.
        const QRegularExpression stamp("\\d{8}_\\d{4}");
        Result r{{},
                 QString(log()).replace(stamp, "STAMP"),
                 status(),
                 core::writeLiteral(core::Database::list_of_tags).toStdString()};
        QDirIterator it(workspaceFile("CORVANE"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            r.files.insert(QString(it.filePath()).replace(stamp, "STAMP"),
                           QString::fromUtf8(f.readAll()).replace(stamp, "STAMP").toUtf8());
        }
        return r;
    }
    // GENERATE ALL in the window's process, then on two workers from the same
    // store; expects the second to leave the log, status, store and files of
    // the first, which it returns. `pids` is emptied between the runs.
    Result runInWindowThenOnWorkers(const QString& pids) {
        const core::Value before = core::Database::list_of_tags;
        const Result here = generateAll("1");
        // The first run noted the window's own pid here. Left in place, it would make the tests
        // count a third process and find the window among the writers.
        QFile::remove(pids);
        // The second run must start from the store the first one started from, or changes made by
        // the first could hide a difference.
        core::Database::list_of_tags = before;
        const Result spread = generateAll("2");
        EXPECT_EQ(spread.log.toStdString(), here.log.toStdString());
        EXPECT_EQ(spread.status, here.status);
        EXPECT_EQ(spread.store, here.store);
        // The names are compared first, in both directions. The loop below goes only through the
        // files of the first run and would not notice an extra one.
        EXPECT_EQ(spread.files.keys().join('\n').toStdString(),
                  here.files.keys().join('\n').toStdString());
        for (auto it = here.files.cbegin(); it != here.files.cend(); ++it)
            EXPECT_EQ(spread.files.value(it.key()), it.value()) << it.key().toStdString();
        return here;
    }
};

}  // namespace

// The log, the store and every file come out as a run in the window's
// process leaves them; the store the workers work on is the window's own,
// never saved.
TEST_F(GenerateAllOnWorkers, GivesTheFilesLogAndStoreOfARunInTheWindow) {
    const QString pids = workspaceFile("pids.txt");
    add({"GENESCRIPTS", "G", "PUMP",
         "import os\n"
         "open(os.path.join(Script.FOLDER_PATH_OUTPUTS, tag_name + '.txt'), 'w')"
         ".write(machine_name + tag_name + str(DATA['SPEED']))\n" +
             notePid(pids) + "print('wrote', machine_name, tag_name)"});
    openProject("Plant", 5);
    const Result here = runInWindowThenOnWorkers(pids);
    EXPECT_TRUE(here.files.contains(
        workspaceFile("CORVANE/GENERATED FILES/Plant/GENERATED FILES MACHINE/M5/G/A_01_P_05.txt")));
    EXPECT_TRUE(here.log.contains("FILES G GENERATED FOR MACHINE: M5")) << here.log.toStdString();
    // Two processes of their own wrote the files.
    const QSet<QByteArray> wrote = writers(pids);
    // Two distinct pids mean that both workers took a share of the attos.
    EXPECT_EQ(wrote.size(), 2);
    EXPECT_FALSE(wrote.contains(QByteArray::number(::getpid())));
    // The workers must have ended along with the run, not stay behind idle.
    EXPECT_TRUE(children().isEmpty());
}

// At a level reached with an access code (level 0 also writes the debug
// copy of each generator's script) the workers run at the window's level
// and leave what a run in the window leaves.
TEST_F(GenerateAllOnWorkers, AtALevelReachedWithACodeGivesWhatARunInTheWindowGives) {
    const QString pids = workspaceFile("pids.txt");
    core::Configuration::setCode(0, "chief");
    // Level 0 reads the API library from the workspace; the project holds it.
    add({"LIBRARY", "G", "LIBRARY_API",
         "class Script():\n    FOLDER_PATH = ''\n    FOLDER_PATH_INPUTS = ''\n"
         "    FOLDER_PATH_OUTPUTS = ''\n\n    @staticmethod\n    def generateAll():\n        "
         "pass\n"});
    add({"GENESCRIPTS", "G", "PUMP",
         "import os\n"
         "open(os.path.join(Script.FOLDER_PATH_OUTPUTS, tag_name + '.txt'), 'w')"
         ".write(machine_name + tag_name + str(DATA['SPEED']))\n" +
             notePid(pids)});
    // Opened at level 5 and raised afterwards, so that level 0 is reached through the code and not
    // given at opening.
    openProject("Plant", 5);
    ASSERT_TRUE(core::Database::changeUser("chief"));
    // Asserted because the comparison would prove little at level 5, where no debug copy is
    // expected.
    ASSERT_EQ(core::Database::PASSWORD_ENABLE, 0);
    const Result here = runInWindowThenOnWorkers(pids);
    const QSet<QByteArray> wrote = writers(pids);
    EXPECT_EQ(wrote.size(), 2);
    EXPECT_FALSE(wrote.contains(QByteArray::number(::getpid())));
    // The debug copy shows that the run really took place at level 0. As both runs have the same
    // files, the workers wrote it too.
    EXPECT_TRUE(std::any_of(here.files.keyBegin(), here.files.keyEnd(), [](const QString& f) {
        return f.contains("DEBUG_G");
    })) << here.files.keys().join('\n').toStdString();
    EXPECT_TRUE(here.log.contains("FILES G GENERATED FOR MACHINE: M5")) << here.log.toStdString();
}

TEST_F(GenerateAllOnWorkers, CancelEndsEveryWorker) {
    // The script never ends by itself, so the test can finish only if the cancel stops workers in
    // the middle of their work.
    add({"GENESCRIPTS", "G", "PUMP", "while True:\n    pass"});
    openProject("Plant", 5);
    qputenv("CORVANE_JOBS", "2");
    chooseMenu("GENERATE MACHINE FILES", "ALL");
    QList<pid_t> running;
    // The delay gives both workers time to start. They are counted just before Esc, as nothing is
    // left to count once the click returns.
    QTimer::singleShot(1500, [&] {
        running = children();
        QTest::keyClick(gui::MasterFrame::root, Qt::Key_Escape);
    });
    clickListItem("list_01", "ALL");
    EXPECT_EQ(status(), "RUN CANCELLED");
    EXPECT_EQ(running.size(), 2);
    EXPECT_TRUE(children().isEmpty());
    // No machine was completed, so none may be logged as generated.
    EXPECT_FALSE(log().contains("FILES G GENERATED")) << log().toStdString();
}
