/*
 * Follows hand edits through three pages: CONFIG EDITS says which data members of a component may
 * be edited, DATA EDITS holds a value per atto and member, and VIEWER DATA shows the mapped
 * result. Double clicks and buttons drive the pages, and the tests compare the table with the
 * stored records after them. The order matters: a member has to be switched to YES and saved
 * before the tree offers DATA EDITS, and a DATA EDITS visit brings the stored rows into line with
 * the current switches.
 */
#include "support/gui_fixture.h"

#include <gtest/gtest.h>

using core::Value;

namespace {

class EditsPages : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"ADD", "DATA", "LEVEL"});
        // The default is an expression, so the inner quotes make it a text: 'same' is stored with
        // quotes but comes out as same in the candidates and in the mapped data.
        add({"DEFAULT DATA", "PUMP", "TABLE", Value::makeDict({{"SPEED", "'same'"}})});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
        add({"MACHINES", "M1", "PUMP", "A_02_P_01", Value::makeDict()});
        openProject("P", 0);
    }

    // CONFIG EDITS: SPEED may be edited by hand; the tree then offers DATA EDITS.
    void enableSpeed() {
        chooseMenu("CONFIG EDITS", "PUMP");
        // Row 0 is SPEED because the table lists the members in the order they were added. The
        // double click turns its NO into YES.
        doubleClickRow(0);
        clickButton("SAVE");
    }
};

}  // namespace

TEST_F(EditsPages, ConfigEditsSwitchesMembersAndSaveOffersThemInTheTree) {
    chooseMenu("CONFIG EDITS", "PUMP");
    EXPECT_EQ(title(), "CONFIG EDITS");
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"CONFIG EDITS", "PUMP", "SPEED", "NO"},
                                               {"CONFIG EDITS", "PUMP", "LEVEL", "NO"}}));
    EXPECT_FALSE(treeItem({"DATA EDITS"}));
    doubleClickRow(0);
    EXPECT_EQ(tableRows()[0], (QStringList{"CONFIG EDITS", "PUMP", "SPEED", "YES"}));
    // Two double clicks bring LEVEL back to NO, which shows that the switch works both ways. SAVE
    // then stores a row for it too, not only for the members set to YES.
    doubleClickRow(1);
    doubleClickRow(1);
    EXPECT_EQ(tableRows()[1], (QStringList{"CONFIG EDITS", "PUMP", "LEVEL", "NO"}));
    clickButton("SAVE");
    EXPECT_EQ(status(), "Edits configuration saved");
    EXPECT_EQ(
        records({"CONFIG EDITS"}),
        "[['CONFIG EDITS', 'PUMP', 'SPEED', 'YES'], ['CONFIG EDITS', 'PUMP', 'LEVEL', 'NO']]");
    EXPECT_TRUE(treeItem({"DATA EDITS", "M1", "PUMP"}));
}

TEST_F(EditsPages, DataEditsStoresEachValueAtOnce) {
    enableSpeed();
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    EXPECT_EQ(title(), "DATA EDITS");
    // Opening stores an NA row per atto and editable member.
    EXPECT_EQ(records({"DATA EDITS"}),
              "[['DATA EDITS', 'M1', 'PUMP', 'A_01_P_01', 'SPEED', 'NA'], "
              "['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'SPEED', 'NA']]");
    EXPECT_EQ(tableHeader(), (QStringList{"TAG", "DATA", "VALUE"}));
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{{"A_01_P_01", "SPEED", "NA"}, {"A_02_P_01", "SPEED", "NA"}}));
    EXPECT_EQ(listItems("list_01"), QStringList{"SPEED"});

    // A member's candidates are what the mapping would give it.
    clickListItem("list_01", "SPEED");
    EXPECT_EQ(status(), "Double click to edit VALUE or update all to edit all DATA:   SPEED");
    // NA comes first, followed by the value the PUMP default gives for SPEED.
    EXPECT_EQ(listItems("list_03"), (QStringList{"NA", "same"}));

    typeInto(headerInput(), "230");
    // The double click writes the text of the header input into the row it hits, so the input has
    // to be filled first. Row 1 is A_02_P_01, and A_01_P_01 keeps its NA.
    doubleClickRow(1);
    EXPECT_EQ(records({"DATA EDITS", "M1", "PUMP", "A_02_P_01"}),
              "[['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'SPEED', '230']]");
    EXPECT_EQ(tableRows()[1], (QStringList{"A_02_P_01", "SPEED", "230"}));
    EXPECT_EQ(status(), "Project Configuration Saved");

    clickListItem("list_03", "same");
    EXPECT_EQ(headerInput()->text(), "same");
    // UPDATE ALL writes the input's text to both attos and replaces the 230 stored a moment ago.
    clickButton("UPDATE ALL");
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{{"A_01_P_01", "SPEED", "same"}, {"A_02_P_01", "SPEED", "same"}}));
    EXPECT_EQ(records({"DATA EDITS"}),
              "[['DATA EDITS', 'M1', 'PUMP', 'A_01_P_01', 'SPEED', 'same'], "
              "['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'SPEED', 'same']]");
}

TEST_F(EditsPages, TheFilterKeepsTheRowsOfTheChosenMember) {
    chooseMenu("CONFIG EDITS", "PUMP");
    doubleClickRow(0);
    doubleClickRow(1);
    clickButton("SAVE");
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    // Two attos times two editable members make four rows.
    EXPECT_EQ(tableRows().size(), 4);
    clickListItem("list_01", "LEVEL");
    clickButton("FILTER");
    EXPECT_EQ(tableRows(),
              (QList<QStringList>{{"A_01_P_01", "LEVEL", "NA"}, {"A_02_P_01", "LEVEL", "NA"}}));
    // A double click edits the row shown, not the row at that place unfiltered.
    typeInto(headerInput(), "5");
    doubleClickRow(1);
    // With the filter on, row 1 is the LEVEL row of A_02_P_01. Its SPEED row is read as well, to
    // show that the 5 did not land there.
    EXPECT_EQ(records({"DATA EDITS", "M1", "PUMP", "A_02_P_01"}),
              "[['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'SPEED', 'NA'], "
              "['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'LEVEL', '5']]");
    // The filter stays on when the page is opened again.
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    // The button is labelled with what it would do next, so UNFILTER means that the filter is on.
    EXPECT_TRUE(button("UNFILTER"));
    clickButton("UNFILTER");
    EXPECT_EQ(tableRows().size(), 4);
    EXPECT_TRUE(button("FILTER"));
}

TEST_F(EditsPages, AnEditReachesTheMappedData) {
    enableSpeed();
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    clickListItem("list_01", "SPEED");
    typeInto(headerInput(), "99");
    doubleClickRow(0);
    doubleClickTree({"VIEWER DATA", "M1", "PUMP"});
    clickListItem("list_01", "SPEED");
    // Row 0 was edited to 99. Row 1 still holds NA in DATA EDITS, which counts as no edit, so the
    // mapping gives it the default.
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"A_01_P_01", "99"}, {"A_02_P_01", "same"}}));
}

TEST_F(EditsPages, WithTheFilterOnAndNoMemberChosenTheTableIsEmpty) {
    enableSpeed();
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    clickButton("FILTER");
    // The filter compares with the chosen member, and with none chosen no row matches.
    EXPECT_TRUE(tableRows().isEmpty());
    clickListItem("list_01", "SPEED");
    EXPECT_EQ(tableRows().size(), 2);
}

TEST_F(EditsPages, AMemberNoLongerEditableLosesItsEditsAtTheNextVisit) {
    enableSpeed();
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    clickListItem("list_01", "SPEED");
    typeInto(headerInput(), "230");
    clickButton("UPDATE ALL");
    EXPECT_EQ(core::Database::get_root_matrix({"DATA EDITS"}).size(), 2u);

    chooseMenu("CONFIG EDITS", "PUMP");
    doubleClickRow(0);  // a stored row: NO at once
    EXPECT_EQ(records({"CONFIG EDITS", "PUMP", "SPEED"}),
              "[['CONFIG EDITS', 'PUMP', 'SPEED', 'NO']]");
    // The tree follows only after SAVE.
    EXPECT_TRUE(treeItem({"DATA EDITS", "M1", "PUMP"}));
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    // Opening the page removes both 230 rows, since SPEED is now NO, although the branch is still
    // in the tree.
    EXPECT_EQ(records({"DATA EDITS"}), "[]");
    EXPECT_TRUE(tableRows().isEmpty());
    chooseMenu("CONFIG EDITS", "PUMP");
    // Saving with no member left at YES takes the whole DATA EDITS branch out of the tree.
    clickButton("SAVE");
    EXPECT_FALSE(treeItem({"DATA EDITS"}));
}
