/*
 * Drives the page that sets a component's look, such as its colour, position, layer and nickname,
 * each opened from the VISUALIZATION tree. A click in the list is stored at once in the
 * component's record, and a typed nickname is stored by UPDATE; the preview and status line
 * follow. look reads one key back from that record, so a test can compare the store with the
 * screen. The last test follows a stored look into the attos made with it.
 */
#include "gui/kit/style.h"
#include "support/gui_fixture.h"

#include <gtest/gtest.h>

using core::Database;
using core::Value;

namespace {

class VisualizationPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "LINE1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "COMPONENT", "VALVE"});
        openProject("P", 2);
    }

    // One key of a component's stored look; "<none>" without it.
    static QString look(const QString& component, const char* key) {
        const core::List r = Database::get_root_matrix({"VISUALIZATION", component});
        if (r.size() != 1)
            return "<none>";
        // A record holds VISUALIZATION, the component and then the dictionary of its look, hence
        // index 2.
        const Value* v = r[0].list()[2].dict().find(key);
        return v ? core::plainText(*v) : QString("<none>");
    }
    static QLabel* preview() { return page()->findChild<QLabel*>("sketch_preview"); }
};

}  // namespace

TEST_F(VisualizationPage, EachChoiceIsStoredAndPreviewedAtOnce) {
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});  // gives PUMP its nickname
    const QString nickname = look("PUMP", "NICKNAME");
    doubleClickTree({"VISUALIZATION", "PUMP", "COLOR"});
    EXPECT_EQ(title(), "VISUALIZATION");
    // Opening the page reports the current value, steelblue in one word; the list entry, and so
    // the value a click stores, is written "steel blue".
    EXPECT_EQ(status(), "COLOR value set to steelblue");
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->text(), "XXX-00 " + nickname + "-00");
    QPushButton* steel = listButton("list_01", "steel blue");
    ASSERT_TRUE(steel);
    EXPECT_TRUE(steel->styleSheet().contains(gui::cssColour("steel blue")));
    click(steel);
    EXPECT_EQ(look("PUMP", "COLOR"), "steel blue");
    EXPECT_TRUE(preview()->styleSheet().contains(gui::cssColour("steel blue")));

    doubleClickTree({"VISUALIZATION", "PUMP", "X"});
    // value(3) gives an empty string if the list is too short, so the check fails instead of
    // crashing.
    EXPECT_EQ(listItems("list_01").value(3), "150");
    clickListItem("list_01", "150");
    EXPECT_EQ(look("PUMP", "X"), "150");
    EXPECT_EQ(status(), "X value set to 150");
    EXPECT_EQ(preview()->x(), 150);
    EXPECT_EQ(look("PUMP", "NICKNAME"), nickname) << "other keys keep their values";
}

TEST_F(VisualizationPage, TheNicknameIsTypedAndNormalised) {
    add({"VISUALIZATION", "PUMP", Value::makeDict({{"NICKNAME", "OLD"}, {"X", "150"}})});
    // NICKNAME has only the entry, which reads TEMP on every visit.
    doubleClickTree({"VISUALIZATION", "PUMP", "NICKNAME"});
    EXPECT_FALSE(page()->findChild<QWidget*>("list_01"));
    EXPECT_EQ(headerInput()->text(), "TEMP");
    // The blanks, "_" and "-" are dropped and the letters raised: " pm_p-1 " becomes PMP1. The
    // stored TEXT is rebuilt around it, while X keeps its 150.
    typeInto(headerInput(), " pm_p-1 ");
    clickButton("UPDATE");
    EXPECT_EQ(look("PUMP", "NICKNAME"), "PMP1");
    EXPECT_EQ(look("PUMP", "TEXT"), "XXX-00 PMP1-00");
    EXPECT_EQ(look("PUMP", "X"), "150");
    EXPECT_EQ(headerInput()->text(), "PMP1");
    EXPECT_EQ(preview()->text(), "XXX-00 PMP1-00");
    EXPECT_EQ(status(), "NICKNAME value set to PMP1");

    // Digits before the first letter are dropped, so nothing is left and an empty nickname is
    // stored; the next visit shows TEMP again.
    typeInto(headerInput(), "12");
    clickButton("UPDATE");
    EXPECT_EQ(look("PUMP", "NICKNAME"), "");
    doubleClickTree({"VISUALIZATION", "PUMP", "NICKNAME"});
    EXPECT_EQ(headerInput()->text(), "TEMP");
}

TEST_F(VisualizationPage, TheFirstChoiceOnAComponentWithoutALookStoresTheDefaults) {
    doubleClickTree({"VISUALIZATION", "VALVE", "LAYER"});
    // Opening the page stores nothing. The first click writes a whole look, the defaults together
    // with the chosen layer.
    EXPECT_EQ(look("VALVE", "LAYER"), "<none>");
    clickListItem("list_01", "3");
    EXPECT_EQ(look("VALVE", "NICKNAME"), "NICK");
    EXPECT_EQ(look("VALVE", "COLOR"), "steelblue");
    EXPECT_EQ(look("VALVE", "LAYER"), "3");
}

TEST_F(VisualizationPage, AttosMadeAfterwardsTakeTheNewLook) {
    doubleClickTree({"VISUALIZATION", "PUMP", "X"});
    clickListItem("list_01", "150");
    doubleClickTree({"VISUALIZATION", "PUMP", "NICKNAME"});
    typeInto(headerInput(), "12");  // no letter: an empty nickname
    clickButton("UPDATE");
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    clickListItem("list_01", "LINE1_01_");
    const std::string attos = records({"MACHINES", "LINE1"});
    // The empty nickname leaves its place blank: LINE1_01_ followed by _01 gives two underscores,
    // and the text has nothing between the blank and -01.
    EXPECT_NE(attos.find("'LINE1_01__01'"), std::string::npos) << attos;
    EXPECT_NE(attos.find("'TEXT': 'LINE1-01 -01'"), std::string::npos) << attos;
    EXPECT_NE(attos.find("'X': '150'"), std::string::npos) << attos;
}
