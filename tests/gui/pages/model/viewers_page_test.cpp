/*
 * Opens the two viewer pages by double-clicking tree paths and compares what they show with a
 * small plant of two pumps and one valve. SetUp stores the records first and then opens the
 * project at level 4, so each test starts from the same unmapped attos. The double-click itself
 * runs the mapping; the status line tells its outcome, and the lists and tables are read
 * afterwards.
 */
#include "support/gui_fixture.h"

#include <gtest/gtest.h>

using core::Value;

namespace {

class Viewers : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "LINE1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "COMPONENT", "VALVE"});
        add({"ADD", "DATA", "SPEED"});
        // One expression serves both pumps: LINE1_01_PMPA_01 gets 1 * 10 = 10 and LINE1_02_PMPA_01
        // gets 2 * 10 = 20.
        add({"DEFAULT DATA", "PUMP", "TABLE",
             Value::makeDict({{"SPEED", "tag_unit_number * 10"}})});
        // Unit 01 has a pump and a valve, unit 02 only a pump; that gap is what the children
        // viewer must show as an empty cell.
        for (const auto& [c, t] : {std::pair<const char*, const char*>{"PUMP", "LINE1_01_PMPA_01"},
                                   {"VALVE", "LINE1_01_VLVB_01"},
                                   {"PUMP", "LINE1_02_PMPA_01"}}) {
            add({"MACHINES", "LINE1", c, t, Value::makeDict()});
        }
        openProject("P", 4);
    }

    // The title above the table.
    static QString tableTitle() {
        // Without a table or a title label this yields an empty string, so a comparison fails
        // instead of the test crashing.
        QWidget* panel = table() ? table()->parentWidget() : nullptr;
        auto* label = panel ? panel->findChild<QLabel*>("panel_title") : nullptr;
        return label ? label->text() : QString();
    }
};

}  // namespace

TEST_F(Viewers, DataViewerMapsOnEntryAndShowsChosenMembersOrOneAtto) {
    doubleClickTree({"VIEWER DATA", "LINE1", "PUMP"});
    EXPECT_EQ(title(), "VIEWER DATA");
    EXPECT_EQ(status(), "AUTOMAPPING SUCCESSFULL  ");
    EXPECT_EQ(tableHeader(), QStringList{"COMPONENT"});
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"LINE1_01_PMPA_01"}, {"LINE1_02_PMPA_01"}}));
    EXPECT_EQ(listItems("list_01"), (QStringList{"COMPONENT_ID", "SUBSYSTEM_ID", "SPEED"}));

    clickListItem("list_01", "SPEED");
    clickListItem("list_01", "SPEED");  // a member shows once
    EXPECT_EQ(tableHeader(), (QStringList{"COMPONENT", "SPEED"}));
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{{"LINE1_01_PMPA_01", "10"}, {"LINE1_02_PMPA_01", "20"}}));
    // Each value tells where it came from; level 4 does not see the
    // table's expression.
    EXPECT_EQ(table()->topLevelItem(1)->toolTip(1).toStdString(),
              "SPEED = 20 \u00b7 DEFAULT TABLE");

    // The button switches the list from members to attos; choosing one turns the table round, from
    // one row per atto to one row per member.
    clickButton("COMPONENT");
    EXPECT_EQ(listItems("list_01"), (QStringList{"LINE1_01_PMPA_01", "LINE1_02_PMPA_01"}));
    clickListItem("list_01", "LINE1_02_PMPA_01");
    EXPECT_EQ(tableTitle(), "LINE1_02_PMPA_01");
    EXPECT_EQ(tableHeader(), (QStringList{"DATA", "VALUE"}));
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{{"COMPONENT_ID", "1"}, {"SUBSYSTEM_ID", "2"}, {"SPEED", "20"}}));
    clickButton("DATA");  // back to the members, none chosen
    EXPECT_EQ(tableHeader(), QStringList{"COMPONENT"});
}

TEST_F(Viewers, ChildrenViewerShowsTheAttosOfTheSameUnit) {
    doubleClickTree({"VIEWER CHILDS", "LINE1", "PUMP"});
    EXPECT_EQ(title(), "VIEWER CHILDS");
    EXPECT_EQ(status(), "AUTOMAPPING SUCCESSFULL  ");
    EXPECT_EQ(listItems("list_01"), (QStringList{"LINE1_01_PMPA_01", "LINE1_02_PMPA_01"}));
    clickListItem("list_01", "LINE1_01_PMPA_01");
    EXPECT_EQ(tableTitle(), "LINE1_01_PMPA_01");
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{{"PUMP", "LINE1_01_PMPA_01"}, {"VALVE", "LINE1_01_VLVB_01"}}));
    clickListItem("list_01", "LINE1_02_PMPA_01");
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"PUMP", "LINE1_02_PMPA_01"}, {"VALVE", ""}}));
}

TEST_F(Viewers, AFailedMappingIsReportedAndTheAttosStillShow) {
    // This name lacks the unit and number parts the others have, so mapping it fails. It still
    // counts as a row: two pumps from SetUp plus BROKEN make 3.
    add({"MACHINES", "LINE1", "PUMP", "BROKEN", Value::makeDict()});
    doubleClickTree({"VIEWER DATA", "LINE1", "PUMP"});
    EXPECT_EQ(status(), "ERROR AT AUTOMAPPING - RUN AUTOMAPPING TO SEE THE LOGS");
    EXPECT_EQ(tableRows().size(), 3);
}
