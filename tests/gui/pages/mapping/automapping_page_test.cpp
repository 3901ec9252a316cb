#include "support/gui_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using core::Value;

namespace {

class MappingPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "MACHINE", "M2"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"DEFAULT DATA", "PUMP", "TABLE", Value::makeDict({{"SPEED", "7"}})});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
        add({"MACHINES", "M2", "PUMP", "B_01_P_01", Value::makeDict()});
    }
    static QString log() { return textView() ? textView()->toPlainText() : QString(); }
};

}  // namespace

TEST_F(MappingPage, AllStepsForEveryMachineOrOne) {
    openProject("Plant", 0);
    chooseMenu("MAPPING", "ALL");
    EXPECT_EQ(title(), "MAPPING - ALL");
    EXPECT_EQ(listItems("list_01"), (QStringList{"ALL", "M1", "M2"}));

    clickListItem("list_01", "ALL");
    for (const char* line :
         {"MACHINE M1 AUTOMAPPING DATA TABLE FINISHED",
          "MACHINE M1 AUTOMAPPING DATA EDITS FINISHED", "MACHINE M1 AUTOMAPPING CHILDS FINISHED",
          "MACHINE M2 AUTOMAPPING CHILDS FINISHED"}) {
        EXPECT_TRUE(log().contains(line)) << line << "\n" << log().toStdString();
    }
    EXPECT_EQ(records({"VIEWER DATA", "M1"}),
              "[['VIEWER DATA', 'M1', 'PUMP', 'A_01_P_01', {'COMPONENT_ID': 0, 'SUBSYSTEM_ID': 1, "
              "'SPEED': '7'}]]");
    EXPECT_EQ(core::Database::get_root_matrix({"VIEWER DATA", "M2"}).size(), 1u);
    // At level 0 the assembled script is written for debugging.
    EXPECT_TRUE(QFile::exists(workspaceFile("CORVANE/DEBUG/Plant/AUTOMAPPING_EXEC.py")));

    // A new run starts a new log.
    clickListItem("list_01", "M2");
    EXPECT_FALSE(log().contains("MACHINE M1"));
    EXPECT_TRUE(log().contains("MACHINE M2 AUTOMAPPING CHILDS FINISHED"));
}

TEST_F(MappingPage, LevelOneMapsTheDataTableOnly) {
    openProject("Plant", 1);
    chooseMenu("MAPPING", "DATA TABLE");
    clickListItem("list_01", "M1");
    EXPECT_TRUE(log().contains("MACHINE M1 AUTOMAPPING DATA TABLE FINISHED"))
        << log().toStdString();
    EXPECT_FALSE(log().contains("CHILDS"));
    EXPECT_EQ(core::Database::get_root_matrix({"VIEWER DATA"}).size(), 1u);
}

TEST_F(MappingPage, AFailingMachineIsLoggedAsAnError) {
    add({"MACHINES", "M1", "PUMP", "BROKEN", Value::makeDict()});
    openProject("Plant", 1);
    chooseMenu("MAPPING", "DATA TABLE");
    clickListItem("list_01", "M1");
    EXPECT_TRUE(log().contains("THE TAG BROKEN DOES NOT HAVE FOUR PARTS")) << log().toStdString();
    EXPECT_FALSE(log().contains("FINISHED"));
    EXPECT_TRUE(core::Database::get_root_matrix({"VIEWER DATA"}).empty());
}

TEST_F(MappingPage, TheAiEntryMapsNothing) {
    openProject("Plant", 0);
    chooseMenu("MAPPING", "AI");
    clickListItem("list_01", "ALL");
    EXPECT_TRUE(log().contains("MACHINE M1 AUTOMAPPING AI FINISHED"));
    EXPECT_TRUE(log().contains("MACHINE M2 AUTOMAPPING AI FINISHED"));
    EXPECT_FALSE(log().contains("DATA TABLE"));
    EXPECT_TRUE(core::Database::get_root_matrix({"VIEWER DATA"}).empty());
    EXPECT_TRUE(core::Database::get_root_matrix({"VIEWER CHILDS"}).empty());
}

// At level 0 a debug copy that cannot be written ends the mapping: the row
// names the step that failed, not the script the run went through last, and
// the row and the status line name the file and why. The next command
// starts with a clear status line.
TEST_F(MappingPage, ADebugCopyThatCannotBeWrittenIsNamedWithItsReason) {
    add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", "pass"});
    // A plain file where the DEBUG folder belongs.
    ASSERT_TRUE(QDir().mkpath(workspaceFile("CORVANE")));
    QFile blocker(workspaceFile("CORVANE/DEBUG"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openProject("Plant", 0);
    chooseMenu("MAPPING", "ALL");
    clickListItem("list_01", "M1");

    const QString message =
        "FILE NOT WRITTEN: " + workspaceFile("CORVANE/DEBUG/Plant/AUTOMAPPING_EXEC.py") + ": " +
        workspaceFile("CORVANE/DEBUG") + " is a file, not a folder";
    EXPECT_EQ(status(), message);
    EXPECT_TRUE(log().contains("<---ERROR--->Error Point at WRITING THE DEBUG COPY\n"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("<---ERROR--->Error: error=CommandError('" + message + "')"))
        << log().toStdString();
    EXPECT_FALSE(log().contains("TABLE SCRIPT - ALL")) << log().toStdString();
    EXPECT_FALSE(log().contains("FINISHED"));
    EXPECT_TRUE(core::Database::get_root_matrix({"VIEWER DATA"}).empty());

    // A command that says nothing (a double click on a branch of the tree).
    doubleClickTree({"MACHINES"});
    EXPECT_EQ(status(), "");
}
