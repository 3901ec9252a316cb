/*
 * Drives the sketch canvas with synthetic mouse and key events and with direct menu calls, then
 * reads the result back from the items themselves. The items sit in a static list on Attos, not in
 * the fixture, so the list is emptied before and after each test. A test first calls canvasWith,
 * which fills the list and then builds the frame; the event helpers need that canvas to exist.
 * Sync notifications are counted through a static callback that the fixture installs.
 */
#include "pages/model/widgets/sketch_canvas.h"
#include "database/record_kinds.h"
#include "database/value_literal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using gui::Attos;
using namespace core::records;

namespace {

// A canvas holding one item per position, in the given order.
class SketchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Attos::ClearDeviceList();
        Attos::onSync = [this] { ++syncs; };
    }
    void TearDown() override {
        // The callback captures this fixture, so it is dropped here; a later sync would otherwise
        // call into a destroyed object.
        Attos::onSync = nullptr;
        Attos::ClearDeviceList();
    }

    QWidget* canvasWith(const std::vector<QPoint>& positions) {
        for (const QPoint& p : positions) {
            // The list size is read before the push, so the tags run L1_01_T0_01, L1_01_T1_01 and
            // so on without repeats.
            auto item = std::make_unique<Attos>(
                "L1", "01", QStringLiteral("L1_01_T%1_01").arg(Attos::current_device_list.size()));
            item->features.set(FEATURE_X, p.x());
            item->features.set(FEATURE_Y, p.y());
            Attos::current_device_list.push_back(std::move(item));
        }
        // The frame gets no Qt parent, so the unique_ptr is its owner; the pointer returned below
        // is for use, not for deletion.
        canvas.reset(Attos::getSketchFrame(nullptr));
        canvas->resize(800, 800);
        return canvas.get();
    }
    Attos& item(std::size_t k) { return *Attos::current_device_list.at(k); }
    std::vector<bool> selection() {
        std::vector<bool> out;
        for (auto& i : Attos::current_device_list)
            out.push_back(i->inSelection);
        return out;
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        // In a move event no button has changed, so the button argument is NoButton and the held
        // ones are passed in buttons. On release buttons is empty, as the left button is already
        // up.
        QMouseEvent e(type, at, canvas->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &e);
    }
    void key(int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &e);
    }

    std::unique_ptr<QWidget> canvas;
    int syncs = 0;
};

TEST_F(SketchTest, RubberBandTakesItemsStrictlyInsideTheRectangle) {
    canvasWith({{10, 10}, {100, 100}, {150, 150}, {300, 300}});
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {6, 6}, Qt::LeftButton);  // the first drag event starts it
    mouse(QEvent::MouseMove, {50, 50}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 150}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
    // The band ends at (150, 150), exactly where the third item lies, so that item stays out,
    // while (10, 10) and (100, 100) fall inside.
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false, false}));

    // A plain click on the background clears the selection.
    mouse(QEvent::MouseButtonPress, {700, 700}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {700, 700}, Qt::NoButton);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(SketchTest, MenuActionsAlignDistributeResizeAndDelete) {
    canvasWith({{0, 10}, {40, 20}, {100, 60}, {500, 500}});
    item(0).inSelection = item(1).inSelection = item(2).inSelection = true;

    Attos::RightClickMenuUpdate(&item(0), "ALIGN", "HORIZONTAL");
    // Aligning takes the mean Y of the selected items: (10 + 20 + 60) / 3 = 30. An average that
    // included the fourth item would give another value.
    EXPECT_EQ(item(0).intFeature(FEATURE_Y), 30);
    EXPECT_EQ(item(2).intFeature(FEATURE_Y), 30);
    EXPECT_EQ(item(3).intFeature(FEATURE_Y), 500);  // not selected

    Attos::RightClickMenuUpdate(&item(0), "DISTRIBUTE", "HORIZONTAL");
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 0);
    // The outer items stay at 0 and 100, and the middle one goes from 40 to the even spacing of
    // 50.
    EXPECT_EQ(item(1).intFeature(FEATURE_X), 50);
    EXPECT_EQ(item(2).intFeature(FEATURE_X), 100);

    Attos::RightClickMenuUpdate(&item(0), FEATURE_WIDTH, "40");
    EXPECT_EQ(item(1).intFeature(FEATURE_WIDTH), 40);
    EXPECT_EQ(item(3).intFeature(FEATURE_WIDTH), 15);
    // One sync per menu action so far: align, distribute and width, however many items each one
    // changed.
    EXPECT_EQ(syncs, 3);

    // DELETE SELECTED removes only the clicked item; ALL SELECTED the rest.
    Attos::RightClickMenuUpdate(&item(1), "DELETE", "SELECTED");
    ASSERT_EQ(Attos::current_device_list.size(), 3u);
    // The removal shifts the list, so index 1 is now the item that was third, at X 100.
    EXPECT_EQ(item(1).intFeature(FEATURE_X), 100);
    item(0).inSelection = item(1).inSelection = true;
    Attos::RightClickMenuUpdate(&item(0), "DELETE", "ALL SELECTED");
    ASSERT_EQ(Attos::current_device_list.size(), 1u);
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 500);
    EXPECT_TRUE(item(0).label);
}

TEST_F(SketchTest, ArrowKeysResizeOrMoveAndDeleteKeyRemoves) {
    canvasWith({{100, 100}, {200, 200}});
    item(0).inSelection = true;
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    // Right adds one to the width, which is 15 when nothing has set it.
    EXPECT_EQ(item(0).intFeature(FEATURE_WIDTH), 16);
    EXPECT_EQ(item(0).intFeature(FEATURE_HEIGHT), 2);
    key(Qt::Key_Space);  // to moving
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    // In moving mode the same keys change the position by one: Left takes X from 100 to 99, and
    // Down takes Y from 100 to 101.
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 99);
    EXPECT_EQ(item(0).intFeature(FEATURE_Y), 101);
    EXPECT_EQ(item(1).intFeature(FEATURE_X), 200);
    // The label widget has to move with the stored feature, or the screen and the data would
    // disagree.
    EXPECT_EQ(item(0).label->x(), 99);
    key(Qt::Key_Delete);
    ASSERT_EQ(Attos::current_device_list.size(), 1u);
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 200);
}

}  // namespace
