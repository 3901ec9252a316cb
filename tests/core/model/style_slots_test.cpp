/*
 * Checks how UpdateConstants reduces the FRAME COLORS records to one for each letter from A to D
 * and loads them into the static colours and fonts of FrameVisualization. Records must be in the
 * Database before that call. The list test reads fixed names and needs no store.
 */
#include "core/model/style_slots.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QSet>

using core::Database;
using core::FrameVisualization;
using core::Value;

using StyleSlots = CoreFixture;

TEST_F(StyleSlots, EmptyStoreGainsTheDefaults) {
    FrameVisualization::UpdateConstants();
    EXPECT_EQ(core::writeLiteral(Value::makeList(Database::get_root_matrix({"FRAME COLORS"})))
                  .toStdString(),
              "[['FRAME COLORS', 'A', 'gray35', 'Arial', 25], ['FRAME COLORS', 'B', 'gray46', "
              "'Arial', 13], "
              "['FRAME COLORS', 'C', 'gray60', 'Arial', 13], ['FRAME COLORS', 'D', 'gray90', "
              "'Arial', 13]]");
    EXPECT_EQ(FrameVisualization::FontTypeCC.family, "Arial");
    EXPECT_EQ(FrameVisualization::FontTypeCC.size, 13);
    // The stored records hold no weight, so bold belongs to the constant: on for FontTypeCC, off
    // for FontTypeC.
    EXPECT_TRUE(FrameVisualization::FontTypeCC.bold);
    EXPECT_FALSE(FrameVisualization::FontTypeC.bold);
    EXPECT_EQ(FrameVisualization::BgColorTypeA, "gray35");
}

TEST_F(StyleSlots, LastStoredRecordOfALetterWinsOthersGo) {
    // Of the two B records the later, blue, stays. E lies outside A to D and goes, C lacks its
    // font and size and gets the default back, and A and D are filled in as in an empty store.
    for (const auto& r : {Value::makeList({"FRAME COLORS", "B", "red", "Verdana", "20"}),
                          Value::makeList({"FRAME COLORS", "E", "pink", "Arial", 9}),
                          Value::makeList({"FRAME COLORS", "B", "blue", "Tahoma", "18"}),
                          Value::makeList({"FRAME COLORS", "C", "broken"})}) {
        Database::add_tag_to_Database(r);
    }
    FrameVisualization::UpdateConstants();
    EXPECT_EQ(core::writeLiteral(Value::makeList(Database::get_root_matrix({"FRAME COLORS"})))
                  .toStdString(),
              "[['FRAME COLORS', 'A', 'gray35', 'Arial', 25], ['FRAME COLORS', 'B', 'blue', "
              "'Tahoma', '18'], "
              "['FRAME COLORS', 'C', 'gray60', 'Arial', 13], ['FRAME COLORS', 'D', 'gray90', "
              "'Arial', 13]]");
    EXPECT_EQ(FrameVisualization::BgColorTypeB, "blue");
    // The size stays the text '18' in the store and becomes a number only in the font.
    EXPECT_EQ(FrameVisualization::FontTypeBB.size, 18);
}

TEST(StyleLists, ColoursAndFonts) {
    const QStringList& colours = FrameVisualization::getColors();
    EXPECT_EQ(colours.size(), 479);
    // A set drops repeats, so an equal size shows that no colour is listed twice.
    EXPECT_EQ(QSet<QString>(colours.begin(), colours.end()).size(), 479);
    EXPECT_EQ(colours[106], "thistle");
    EXPECT_EQ(colours[107], "snow2");
    EXPECT_EQ(colours.back(), "gray99");
    EXPECT_FALSE(colours.contains("gray41"));
    EXPECT_EQ(FrameVisualization::getFonts().size(), 100);
    EXPECT_EQ(FrameVisualization::getFonts().back(), "Garamond");
}
