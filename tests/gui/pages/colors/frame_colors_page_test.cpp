/*
 * Checks the page that sets the colour, font and size of a style slot, here slot A. A click on a
 * list entry writes the slot's record, updates the style values in memory and replaces the page
 * area, so the tests read all three. Widgets found before a choice must not be used after it; they
 * are looked up again through page().
 */
#include "core/model/style_slots.h"
#include "gui/kit/fonts.h"
#include "gui/kit/style.h"
#include "support/gui_fixture.h"

#include <gtest/gtest.h>

using core::Database;
using Slots = core::FrameVisualization;

namespace {

class FrameColorsPage : public GuiFixture {
  protected:
    // The base set-up comes first because the project can be opened only in a window that exists.
    // Each test then starts on the page of slot A.
    void SetUp() override {
        GuiFixture::SetUp();
        openProject("P", 0);
        chooseMenu("FRAME COLORS", "A");
    }
};

}  // namespace

TEST_F(FrameColorsPage, ShowsTheFourSlotsAndEveryChoice) {
    EXPECT_EQ(title(), "FRAME COLORS - A");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(tableHeader(), (QStringList{"TYPE", "LETTER", "COLOR", "FONT", "SIZE"}));
    // Asserted, not just expected, because the next line reads the first row.
    ASSERT_EQ(tableRows().size(), 4);
    EXPECT_EQ(tableRows()[0].mid(0, 2), (QStringList{"FRAME COLORS", "A"}));
    EXPECT_EQ(listItems("list_01"), Slots::getColors());
    EXPECT_EQ(listItems("list_03"), Slots::getFonts());
    EXPECT_EQ(listItems("list_04"),
              (QStringList{"3", "5", "7", "10", "13", "15", "17", "20", "23", "25", "27", "30"}));
    // Colour entries wear their colour, font entries their font.
    QPushButton* blue = listButton("list_01", "SlateBlue1");
    ASSERT_TRUE(blue);
    EXPECT_TRUE(blue->styleSheet().contains(gui::cssColour("SlateBlue1")));
    QPushButton* courier = listButton("list_03", "Courier");
    ASSERT_TRUE(courier);
    // Drawn in the family the window chooses for the name: the monospaced one.
    EXPECT_EQ(courier->font().family(), gui::drawnFamilies::mono);
}

TEST_F(FrameColorsPage, AChoiceIsStoredAndTheWholeWindowIsRebuiltInIt) {
    // A QPointer turns null when its widget is deleted, so it can tell a replaced page area from
    // one that was merely updated.
    QPointer<QWidget> oldArea = page();
    clickListItem("list_04", "20");
    // Only the size was chosen; colour and font are stored along with it at the values they had.
    EXPECT_EQ(records({"FRAME COLORS", "A"}), "[['FRAME COLORS', 'A', 'gray35', 'Arial', '20']]");
    EXPECT_EQ(Slots::FontTypeAA.size, 20);
    EXPECT_TRUE(Slots::FontTypeAA.bold);
    // A new page area shows the page again for the same slot, in the new size.
    EXPECT_TRUE(oldArea.isNull());
    EXPECT_EQ(title(), "FRAME COLORS - A");
    EXPECT_EQ(page()->findChild<QLabel*>("header_title")->font().pointSizeF(), 20);
    EXPECT_EQ(tableRows()[0], (QStringList{"FRAME COLORS", "A", "gray35", "Arial", "20"}));

    clickListItem("list_01", "SlateBlue1");
    clickListItem("list_03", "Courier");
    // Each choice changes one field and keeps the earlier ones: the size is still the 20 chosen
    // before.
    EXPECT_EQ(records({"FRAME COLORS", "A"}),
              "[['FRAME COLORS', 'A', 'SlateBlue1', 'Courier', '20']]");
    EXPECT_EQ(Slots::BgColorTypeA, "SlateBlue1");
    EXPECT_TRUE(page()
                    ->findChild<QLabel*>("header_title")
                    ->styleSheet()
                    .contains(gui::cssColour("SlateBlue1")));
    // The other slots keep their values.
    EXPECT_EQ(records({"FRAME COLORS", "B"}).find("SlateBlue1"), std::string::npos);
}
