// How a page's body row shares a width too small for every panel: a table
// keeps its columns before the button lists keep their whole captions.
#include "gui/kit/body_row.h"

#include <gtest/gtest.h>

namespace {

struct ShareCase {
    const char* name;
    int tableNatural;
    int room;
    QList<int> widths;  // long list, short list, table
};

class BodyRowShare : public ::testing::TestWithParam<ShareCase> {};

}  // namespace

TEST_P(BodyRowShare, ListsGiveUpWidthBeforeTheTable) {
    const ShareCase c = GetParam();
    // A list of long captions, a list of short ones, a table.
    const QList<gui::RowWidths> panels{
        {100, 200, 300, false}, {60, 80, 300, false}, {50, 50, c.tableNatural, true}};
    EXPECT_EQ(gui::shareRowWidth(panels, c.room), c.widths) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BodyRowShare,
                         ::testing::Values(
                             // The table shows every column; the short list keeps its captions,
                             // the long one shows them shortened.
                             ShareCase{"table first", 400, 600, {120, 80, 400}},
                             // A table that scrolls sideways anyway leaves the lists' captions
                             // whole and takes the rest.
                             ShareCase{"table too wide", 1000, 500, {200, 80, 220}},
                             // Whole captions and the table, then the lists grow evenly.
                             ShareCase{"room to spare", 400, 900, {300, 200, 400}},
                             // Narrower than every least width: each keeps its least.
                             ShareCase{"too narrow", 400, 150, {100, 60, 50}}));
