#include "core/generation/generator_config.h"
#include "support/gui_fixture.h"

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
