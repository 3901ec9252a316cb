#include "core/generation/generator_config.h"
#include "support/gui_fixture.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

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
        add({"CONFIG GENERATORS", "P", "PROJECT"});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
    }
    static QString log() { return textView() ? textView()->toPlainText() : QString(); }

    // The entries of one page menu, trimmed.
    QStringList menuEntries(const QString& menu) const {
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
    EXPECT_EQ(menuEntries("GENERATE MACHINE FILES"), (QStringList{"ALL", "G"}));
    chooseMenu("GENERATE MACHINE FILES", "ALL");
    EXPECT_EQ(title(), "GENERATE MACHINE FILES - ALL");
    EXPECT_EQ(listItems("list_01"), (QStringList{"ALL", "M1", "M2"}));

    clickListItem("list_01", "M1");
    EXPECT_TRUE(log().contains("FILES G GENERATED FOR MACHINE: M1")) << log().toStdString();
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
    EXPECT_TRUE(log().isEmpty());
    clickButton("GENERATE");
    EXPECT_TRUE(log().contains("FILES P GENERATED FOR PROJECT: Plant")) << log().toStdString();
    EXPECT_EQ(status(), "Project P file Generated");
}

TEST_F(GeneratorPages, AFailingStartScriptEndsTheProjectRunWithAnErrorRow) {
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
    doubleClickRow(0);
    EXPECT_EQ(tableRows()[0], (QStringList{"G", "PROJECT"}));
    clickButton("SAVE");
    EXPECT_EQ(status(), "Edits Generators configuration saved");
    EXPECT_EQ(records({"CONFIG GENERATORS"}),
              "[['CONFIG GENERATORS', 'G', 'PROJECT'], ['CONFIG GENERATORS', 'P', 'PROJECT']]");
    EXPECT_EQ(menuEntries("GENERATE PROJECT FILES"), (QStringList{"G", "P"}));
    EXPECT_TRUE(menuEntries("GENERATE MACHINE FILES").isEmpty());
}

TEST_F(GeneratorPages, ADebugCopyThatCannotBeWrittenEndsTheGenerationWithItsReason) {
    ASSERT_TRUE(QDir().mkpath(workspaceFile("CORVANE")));
    QFile blocker(workspaceFile("CORVANE/DEBUG"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openProject("Plant", 0);
    chooseMenu("GENERATE MACHINE FILES", "G");
    clickListItem("list_01", "M1");
    const QString written =
        "FILE NOT WRITTEN: " + workspaceFile("CORVANE/DEBUG/Plant/G/DEBUG_G.py") + ": " +
        workspaceFile("CORVANE/DEBUG") + " is a file, not a folder";
    EXPECT_EQ(status(), "Error at generating FILES\n" + written);
    EXPECT_TRUE(
        log().contains("<---ERROR--->Error Point at WRITING THE DEBUG COPY\n"
                       "<---ERROR--->Error: error=CommandError('" +
                       written + "')"))
        << log().toStdString();
    EXPECT_FALSE(log().contains("FILES G GENERATED"));
}

// While a generation runs, the run strip's bar stands where its text says:
// machine n of all the machines, and the section reached of that machine's
// script. The mapping each machine's generation starts does not count as a
// run of its own.
TEST_F(GeneratorPages, TheProgressBarAgreesWithTheTextOfTheRunStrip) {
    add({"GENESCRIPTS", "G", "PUMP", "import time\ntime.sleep(5)"});
    openProject("Plant", 5);
    chooseMenu("GENERATE MACHINE FILES", "ALL");
    QString text;
    int bar = -1;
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
    const double done =
        (m.captured(1).toInt() - 1 + std::max(m.captured(3).toInt() - 1, 0) / sections) / machines;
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
    QTimer::singleShot(400, [] { QTest::keyClick(gui::MasterFrame::root, Qt::Key_Escape); });
    clickListItem("list_01", "ALL");
    EXPECT_EQ(status(), "RUN CANCELLED");
    const QString text = log();
    EXPECT_TRUE(text.contains("ERROR FOUND GENERATING G FILES FOR MACHINE: M1"))
        << text.toStdString();
    for (const char* never : {"H FILES", "MACHINE: M2", "MACHINE: M3"})
        EXPECT_FALSE(text.contains(never)) << never << "\n" << text.toStdString();
}
