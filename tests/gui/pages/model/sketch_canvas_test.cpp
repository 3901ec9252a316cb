/*
 * Tests the canvas on which labels for Attos items are selected, moved, resized, aligned and
 * deleted by mouse, keyboard and popup menu. The items live in the static
 * Attos::current_device_list, which the canvas, the menu actions and the assertions share, so the
 * fixture empties it before and after each test. A test fills the list through canvasWith, sends
 * events, then reads features, inSelection and labels back. Where a test changes a feature
 * directly on an existing canvas, it calls UpdateSKetchFrame before it looks at the labels.
 */
#include "gui/pages/model/sketch_canvas.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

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
        // The callback is static but captures this fixture, so it must not outlive it.
        Attos::onSync = nullptr;
        Attos::ClearDeviceList();
    }

    QWidget* canvasWith(const std::vector<QPoint>& positions) {
        for (const QPoint& p : positions) {
            // The current list size numbers the names, which keeps them distinct: L1_01_T0_01,
            // then L1_01_T1_01.
            auto item = std::make_unique<Attos>(
                "L1", "01", QStringLiteral("L1_01_T%1_01").arg(Attos::current_device_list.size()));
            item->features.set(FEATURE_X, p.x());
            item->features.set(FEATURE_Y, p.y());
            Attos::current_device_list.push_back(std::move(item));
        }
        // The list is filled before the frame is built from it. With no parent given, the frame is
        // owned by canvas, and callers only borrow the pointer.
        canvas.reset(Attos::getSketchFrame(nullptr));
        canvas->resize(800, 800);
        return canvas.get();
    }
    // The index is a place in the list, not an identity: after a deletion the later items move
    // down. A bad index throws instead of reading past the end.
    Attos& item(std::size_t k) { return *Attos::current_device_list.at(k); }
    std::vector<bool> selection() {
        std::vector<bool> out;
        for (auto& i : Attos::current_device_list)
            out.push_back(i->inSelection);
        return out;
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        // Qt reports no button as the cause of a move; the held ones are passed in buttons. A
        // release passes NoButton there, since the left button is already up.
        QMouseEvent e(type, at, canvas->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        // The event goes straight to the canvas, even where a label lies under the point, and is
        // handled before this returns.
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
    // The corners 10,10 and 100,100 lie between the start near 5,5 and the end at 150,150. The
    // third item's corner is on the end point itself, which does not count as inside.
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false, false}));

    // A plain click on the background clears the selection.
    mouse(QEvent::MouseButtonPress, {700, 700}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {700, 700}, Qt::NoButton);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(SketchTest, MenuActionsAlignDistributeResizeAndDelete) {
    canvasWith({{0, 10}, {40, 20}, {100, 60}, {500, 500}});
    item(0).inSelection = item(1).inSelection = item(2).inSelection = true;

    // The selected items move to the mean of their Y values, (10 + 20 + 60) / 3 = 30, not to the Y
    // of the clicked item.
    Attos::RightClickMenuUpdate(&item(0), "ALIGN", "HORIZONTAL");
    EXPECT_EQ(item(0).intFeature(FEATURE_Y), 30);
    EXPECT_EQ(item(2).intFeature(FEATURE_Y), 30);
    EXPECT_EQ(item(3).intFeature(FEATURE_Y), 500);  // not selected

    // The outer items stay at 0 and 100 and the rest are spaced evenly between them: a step of 100
    // / 2 puts the middle one at 50.
    Attos::RightClickMenuUpdate(&item(0), "DISTRIBUTE", "HORIZONTAL");
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 0);
    EXPECT_EQ(item(1).intFeature(FEATURE_X), 50);
    EXPECT_EQ(item(2).intFeature(FEATURE_X), 100);

    // A feature name used as the menu sets that feature on the selected items; the unselected one
    // keeps its default width of 15.
    Attos::RightClickMenuUpdate(&item(0), FEATURE_WIDTH, "40");
    EXPECT_EQ(item(1).intFeature(FEATURE_WIDTH), 40);
    EXPECT_EQ(item(3).intFeature(FEATURE_WIDTH), 15);
    // Three actions on three items each give three syncs: one per action, not one per item.
    // Building the canvas adds none.
    EXPECT_EQ(syncs, 3);

    // DELETE SELECTED removes only the clicked item; ALL SELECTED the rest.
    Attos::RightClickMenuUpdate(&item(1), "DELETE", "SELECTED");
    ASSERT_EQ(Attos::current_device_list.size(), 3u);
    // The item at X 100 was index 2 and has moved into the gap, so the indexes below refer to the
    // shortened list.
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
    // The arrows begin in resizing mode: Right adds one to the width, from 15 to 16, and Up makes
    // the item taller.
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    EXPECT_EQ(item(0).intFeature(FEATURE_WIDTH), 16);
    EXPECT_EQ(item(0).intFeature(FEATURE_HEIGHT), 2);
    key(Qt::Key_Space);  // to moving
    key(Qt::Key_Left);
    // Y grows downwards, so Down adds one, from 100 to 101, while Left takes one from X.
    key(Qt::Key_Down);
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 99);
    EXPECT_EQ(item(0).intFeature(FEATURE_Y), 101);
    EXPECT_EQ(item(1).intFeature(FEATURE_X), 200);
    // The label has to follow the feature at once, without a separate refresh by the test.
    EXPECT_EQ(item(0).label->x(), 99);
    key(Qt::Key_Delete);
    ASSERT_EQ(Attos::current_device_list.size(), 1u);
    EXPECT_EQ(item(0).intFeature(FEATURE_X), 200);
}

}  // namespace

namespace {

// Picks, in each menu that pops up next, the entry with the given text, as a
// user does with the keyboard: one entry per menu, in order.
void answerMenus(QStringList entries, QPointer<QMenu> answered = nullptr, int tries = 400) {
    if (entries.isEmpty() || tries == 0)
        return;
    // The right click does not return until its menus are closed, so the answers are queued before
    // it and run from timers inside the menu's event loop. Polling every 5 ms for up to 400 tries
    // gives each menu about two seconds to appear, then gives up quietly.
    QTimer::singleShot(5, [entries, answered, tries]() mutable {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The menu just answered can still be the active popup for a moment; without this test the
        // next entry would be looked for in the old menu.
        if (!menu || menu == answered) {
            answerMenus(entries, answered, tries - 1);
            return;
        }
        const QString wanted = entries.takeFirst();
        for (QAction* a : menu->actions()) {
            if (a->text() == wanted)
                menu->setActiveAction(a);
        }
        // The next answer must be queued before Return is sent, because Return may open the next
        // menu and block here until that one closes. The count of tries starts afresh for it.
        answerMenus(entries, menu);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// The colour a label is drawn in, just inside its edge, and on its edge.
QColor fillOf(QLabel* label) {
    // grab paints the label into an image even when it is not on screen, so these tests need not
    // show the canvas.
    return label->grab().toImage().pixelColor(4, label->height() / 2);
}
QColor edgeOf(QLabel* label) {
    return label->grab().toImage().pixelColor(0, label->height() / 2);
}

}  // namespace

TEST_F(SketchTest, TheMenusWrapALabelAtItsWrapLength) {
    canvasWith({{100, 100}});
    item(0).features.set(FEATURE_TEXT, "LINE1-01 PMPA-01");
    Attos::UpdateSKetchFrame();
    struct Case {
        const char* wrap;
        int lines;
    };
    // The line counts are lower bounds, as the real number depends on the font. A wrap length of 0
    // turns wrapping off.
    for (const Case c : {Case{"100", 2}, Case{"30", 6}, Case{"0", 1}}) {
        answerMenus({"WRAPLENGHT", c.wrap});
        QTest::mouseClick(item(0).label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(item(0).intFeature(FEATURE_WRAPLENGHT), QString(c.wrap).toInt());
        QLabel* label = item(0).label;
        const QStringList lines = label->text().split('\n');
        EXPECT_GE(lines.size(), c.lines) << c.wrap;
        // Breaks and blanks are ignored because a break may take the place of the blank between
        // the two words; the other characters must survive in order.
        EXPECT_EQ(QString(label->text()).remove('\n').remove(' '), "LINE1-01PMPA-01")
            << "nothing lost";
        for (const QString& line : lines) {
            // With wrapping off there is no width to keep to, so the limit is checked only for 100
            // and 30.
            if (c.lines > 1) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), QString(c.wrap).toInt())
                    << c.wrap << " " << line.toStdString();
            }
        }
    }
    EXPECT_EQ(item(0).label->text(), "LINE1-01 PMPA-01");
}

TEST_F(SketchTest, AfterAMenuActionTheSelectionIsDrawnAndTheKeysActOnIt) {
    canvasWith({{100, 100}, {300, 120}, {500, 500}});
    // A rectangle around the first two.
    mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {51, 51}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {400, 200}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {400, 200}, Qt::NoButton);
    ASSERT_EQ(selection(), (std::vector<bool>{true, true, false}));

    // The answers must be queued before the right click that opens the menu. Aligning uses both
    // selected items, (100 + 120) / 2 = 110.
    answerMenus({"ALIGN", "HORIZONTAL"});
    QTest::mouseClick(item(1).label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(item(0).intFeature(FEATURE_Y), 110);
    EXPECT_EQ(item(1).intFeature(FEATURE_Y), 110);
    // Still selected, and drawn so: white on black; the other in its colour.
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(fillOf(item(0).label), QColor(Qt::black));
    EXPECT_EQ(fillOf(item(1).label), QColor(Qt::black));
    EXPECT_NE(fillOf(item(2).label), QColor(Qt::black));

    // The arrow keys act on exactly what is drawn selected.
    key(Qt::Key_Right);
    EXPECT_EQ(item(0).intFeature(FEATURE_WIDTH), 16);
    EXPECT_EQ(item(1).intFeature(FEATURE_WIDTH), 16);
    EXPECT_EQ(item(2).intFeature(FEATURE_WIDTH), 15);
}

TEST_F(SketchTest, SelectedLabelsThatTouchKeepTheirEdgesAndTheRectangleIsOnTop) {
    canvasWith({{100, 100}, {100, 100}});
    const int width = item(0).placedRect().width();
    // The second label starts on the first pixel column after the first one, so the two touch
    // without overlapping.
    item(1).features.set(FEATURE_X, 100 + width);
    Attos::UpdateSKetchFrame();
    item(0).inSelection = item(1).inSelection = true;
    // Setting inSelection directly changes no colours; this call redraws the labels to match the
    // flags.
    Attos::UpdateColorSelectionList();
    // Two black labels side by side, each with a light edge between them.
    EXPECT_EQ(fillOf(item(0).label), QColor(Qt::black));
    EXPECT_EQ(edgeOf(item(1).label), QColor(Qt::white));
    // Column width - 1 is the first label's last one, right beside the second label's column 0.
    EXPECT_EQ(item(0).label->grab().toImage().pixelColor(width - 1, 10), QColor(Qt::white));

    // A selection rectangle over a label is drawn above it.
    mouse(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {21, 21}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 150}, Qt::LeftButton);
    QWidget* band = canvas->findChild<QWidget*>("selection_band");
    ASSERT_TRUE(band);
    // The canvas has not been shown, so isVisible would be false; isVisibleTo asks whether the
    // band would appear along with it.
    EXPECT_TRUE(band->isVisibleTo(canvas.get()));
    EXPECT_EQ(canvas->childAt(QPoint(150, 120)), item(0).label.data())
        << "the rectangle lets the mouse through to the label";
    const QImage drawn = canvas->grab().toImage();
    // The band's right edge is at x = 150, where the drag ended; x = 140 is ten pixels inside it.
    EXPECT_EQ(drawn.pixelColor(150, 120), QColor(Qt::black)) << "its edge, over the label";
    EXPECT_NE(drawn.pixelColor(140, 120), QColor(Qt::black)) << "the label, inside it";
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
    EXPECT_FALSE(band->isVisibleTo(canvas.get()));
}

namespace {

// Attos added to a machine all start on one place: a pile of labels of which
// only the top one can be seen.
TEST_F(SketchTest, APileOnOnePlaceShowsItsTopLabelAndTheNextWhenItIsDraggedAway) {
    // Items 0 to 499 share one place and item 500 stands apart. Later items lie on top, so 499 is
    // the one in sight.
    std::vector<QPoint> pile(500, QPoint(100, 100));
    pile.push_back({300, 100});
    canvasWith(pile);
    // Counts the labels really on screen. The cast comes first so that other children, such as the
    // selection band, are left out.
    auto labels = [this] {
        int n = 0;
        for (QObject* child : canvas->children())
            n += dynamic_cast<gui::AttoLabel*>(child) && static_cast<QWidget*>(child)->isVisible();
        return n;
    };
    // isVisible is true only when the parent is shown too, so the count would be 0 without this.
    canvas->show();
    // One label for the top of the pile and one for the item at 300,100; the other 499 items stay
    // covered.
    EXPECT_EQ(labels(), 2);
    ASSERT_TRUE(item(499).label);
    EXPECT_EQ(canvas->childAt(QPoint(110, 110)), item(499).label.data());

    // A smaller label on top hides nothing below it.
    item(499).features.set(FEATURE_WIDTH, 3);
    Attos::UpdateSKetchFrame();
    EXPECT_EQ(labels(), 3);
    ASSERT_TRUE(item(498).label);

    // Dragged away, the top label shows the one under it at once.
    QPointer<QLabel> top = item(499).label.data();
    QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // Positions are relative to the label, so going from 2,2 to 2,202 drags it down by 200, from Y
    // 100 to 300.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 202), top->mapToGlobal(QPointF(2, 202)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &move);
    EXPECT_EQ(item(499).intFeature(FEATURE_Y), 300);
    // Checked before the button is released: the label below must appear during the drag, not
    // after it.
    ASSERT_TRUE(item(498).label);
    EXPECT_EQ(canvas->childAt(QPoint(110, 110)), item(498).label.data());
    QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, QPoint(2, 202));
    EXPECT_EQ(labels(), 3);

    // Selecting the whole pile with the rectangle and deleting it leaves
    // the rest in sight.
    mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {51, 51}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 150}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
    key(Qt::Key_Delete);
    // The rectangle also takes items that have no visible label: 0 to 498 are deleted, while 499
    // at Y 300 and 500 at X 300 lie outside it.
    ASSERT_EQ(Attos::current_device_list.size(), 2u);
    EXPECT_EQ(labels(), 2);
}

}  // namespace
