/*
 * Checks that every colour name on offer resolves to a valid colour, and pins the exact values of
 * two names.
 */
#include "gui/kit/x11_colours.h"
#include "core/model/style_slots.h"

#include <gtest/gtest.h>

TEST(X11Colours, EveryOfferedColourHasAValue) {
    for (const QString& name : core::FrameVisualization::getColors()) {
        EXPECT_TRUE(gui::x11Colour(name).isValid()) << name.toStdString();
    }
    EXPECT_EQ(gui::x11Colour("gray35").name(), "#595959");
    EXPECT_EQ(gui::x11Colour("Light Grey").name(), "#d3d3d3");
}
