/*
 * Drives the page that gives each machine a value for each setting, using the clicks and typing a
 * user would make. SetUp stores machines A and B and settings S1 and S2, so the table starts with
 * four rows, indexed 0 to 3 as A/S1, A/S2, B/S1 and B/S2. The tests keep two states apart: the
 * table on screen, which UPDATE ALL changes, and the stored MACHINE SETTINGS records, which a
 * double click on a row rewrites from the whole table.
 */
#include "support/gui_fixture.h"

#include <gtest/gtest.h>

namespace {

class MachineSettingsPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "A"});
        add({"ADD", "MACHINE", "B"});
        add({"ADD", "SETTINGS", "S1"});
        add({"ADD", "SETTINGS", "S2"});
        openProject("P", 2);
        // The rows are made from the records above, so those must be stored before the page is
        // opened.
        chooseMenu("MACHINE SETTINGS", "MODIFY");
    }
};

}  // namespace

TEST_F(MachineSettingsPage, UpdateAllWaitsAndADoubleClickStoresTheTable) {
    EXPECT_EQ(title(), "MACHINE SETTINGS");
    EXPECT_EQ(tableHeader(), (QStringList{"MACHINE", "SETTING", "VALUE"}));
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{
                  {"A", "S1", "NA"}, {"A", "S2", "NA"}, {"B", "S1", "NA"}, {"B", "S2", "NA"}}));
    EXPECT_EQ(headerInput()->text(), "NA");
    EXPECT_EQ(listItems("list_01"), (QStringList{"S1", "S2"}));
    EXPECT_TRUE(listItems("list_03").isEmpty());

    clickButton("UPDATE ALL");  // no setting chosen: nothing
    EXPECT_EQ(tableRows()[0], (QStringList{"A", "S1", "NA"}));

    clickListItem("list_01", "S1");
    EXPECT_EQ(status(), "Double click to edit VALUE or update all to edit all SETTING:   S1");
    // list_03 shows the chosen setting's value for each machine, repeats included: one NA for A,
    // one for B.
    EXPECT_EQ(listItems("list_03"), (QStringList{"NA", "NA"}));
    typeInto(headerInput(), "24");
    clickButton("UPDATE ALL");
    EXPECT_EQ(listItems("list_03"), (QStringList{"24", "24"}));
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{
                  {"A", "S1", "24"}, {"A", "S2", "NA"}, {"B", "S1", "24"}, {"B", "S2", "NA"}}));
    EXPECT_EQ(records({"MACHINE SETTINGS"}), "[]") << "new rows wait for a save";

    doubleClickRow(1);  // A/S2 gets the entry's 24 too, and the table is stored
    EXPECT_EQ(records({"MACHINE SETTINGS"}),
              "[['MACHINE SETTINGS', 'A', 'S1', '24'], ['MACHINE SETTINGS', 'A', 'S2', '24'], "
              "['MACHINE SETTINGS', 'B', 'S1', '24'], ['MACHINE SETTINGS', 'B', 'S2', 'NA']]");
    EXPECT_EQ(status(), "Project Configuration Saved");
}

TEST_F(MachineSettingsPage, AnOptionalValueFillsTheEntry) {
    clickListItem("list_01", "S1");
    typeInto(headerInput(), "400");
    doubleClickRow(0);
    EXPECT_EQ(listItems("list_03"), (QStringList{"400", "NA"}));
    // Overwriting the entry first proves that the 400 read back comes from the click on list_03.
    typeInto(headerInput(), "other");
    clickListItem("list_03", "400");
    EXPECT_EQ(headerInput()->text(), "400");
    doubleClickRow(2);
    EXPECT_EQ(records({"MACHINE SETTINGS", "B", "S1"}), "[['MACHINE SETTINGS', 'B', 'S1', '400']]");
    EXPECT_EQ(tableRows()[2], (QStringList{"B", "S1", "400"}));
}

TEST_F(MachineSettingsPage, ARemovedSettingLeavesTheTableAndItsValuesGoAtTheNextSave) {
    // No setting is chosen here: the double click takes the setting from the row itself and the
    // value from the entry.
    typeInto(headerInput(), "7");
    doubleClickRow(1);  // A/S2
    EXPECT_EQ(records({"MACHINE SETTINGS", "A", "S2"}), "[['MACHINE SETTINGS', 'A', 'S2', '7']]");

    chooseMenu("ADD", "SETTINGS");
    clickListItem("list_01", "S2");
    clickButton("SAVE");
    chooseMenu("MACHINE SETTINGS", "MODIFY");
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"A", "S1", "NA"}, {"B", "S1", "NA"}}));
    // Saving the ADD page takes S2 out of the table but leaves its stored value; the next double
    // click replaces the records with the two rows shown.
    EXPECT_EQ(records({"MACHINE SETTINGS", "A", "S2"}), "[['MACHINE SETTINGS', 'A', 'S2', '7']]");
    doubleClickRow(0);
    EXPECT_EQ(records({"MACHINE SETTINGS"}),
              "[['MACHINE SETTINGS', 'A', 'S1', 'NA'], ['MACHINE SETTINGS', 'B', 'S1', 'NA']]");
}
